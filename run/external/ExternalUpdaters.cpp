#include "run/external/ExternalUpdaters.h"

#include "config/ConfigDatabase.h"
#include "config/LoadedSettings.h"
#include "logging/RunLog.h"
#include "platform/ipc/ResultMessageLine.h"
#include "platform/launch/ProgramLauncher.h"
#include "run/RunText.h"
#include "support/LocalProgInfo.h"

#include <QFileInfo>

#include <exception>

namespace vz {

namespace {

constexpr int StageDatabases = 3;
constexpr int StageReports = 4;

// One row per known result code. stopsReports is separate from kind because an error need not
// block the reports: code 1 logs an error yet leaves them to run, while code 4 logs an error and
// holds them back.
struct DbResultText {
    int code;
    const char* text; // UTF-8
    TLogKind kind;
    bool stopsReports;
};

constexpr DbResultText DbResults[] = {
    {0, "Ažuriranje baza - Završeno", TLogKind::lkOk, false},
    {1, "Ažuriranje baza završeno sa greškama!", TLogKind::lkError, false},
    {2, "Zovarir nije mogao da pronađe CONFIG bazu", TLogKind::lkError, true},
    {3, "Zovarir nije mogao da otvori CONFIG bazu", TLogKind::lkError, true},
    {4, "Greška u skriptu", TLogKind::lkError, true},
    {5, "Update prekinut akcijom korisnika", TLogKind::lkError, true},
    {6, "Procedure i trigeri nisu uspešno izvršeni", TLogKind::lkError, true},
};

} // namespace

ExternalUpdaters::ExternalUpdaters(const LoadedSettings& settings, RunLog& log, ConfigDatabase& dm,
    ProgramLauncher& launcher, std::function<void(int stage)> reportStage)
    : m_settings(settings)
    , m_log(log)
    , m_dm(dm)
    , m_launcher(launcher)
    , m_reportStage(std::move(reportStage))
{
}

bool ExternalUpdaters::RunExternalUpdaters()
{
    m_reportStage(StageDatabases);
    m_log.AddLogEntry(QStringLiteral("Ažuriranje baza - START"), TLogKind::lkInfo);

    QString documentsFolder;
    try {
        m_dm.openConfig();
        documentsFolder = m_dm.moduleFile(ModuleId::ConfigDatabase);
        if (documentsFolder.isEmpty() || !QFileInfo(documentsFolder).isDir()) {
            m_log.AddLogEntry(QStringLiteral("Putanja do foldera sa dokumentima nije ispravna!"), TLogKind::lkError);
            return false;
        }
    } catch (const FbError& error) {
        m_log.AddLogEntry(JoinLines(error.message()), TLogKind::lkError);
    } catch (const std::exception& error) {
        m_log.AddLogEntry(JoinLines(QString::fromUtf8(error.what())), TLogKind::lkError);
    }

    // The folder is one argument of its own, so blanks in it need no quoting.
    const QStringList parameters {QStringLiteral("-a"), QStringLiteral("-d"), documentsFolder};
    if (!m_launcher.RunAndWait(m_settings.UpdaterPath, parameters)) {
        m_log.AddLogEntry(QStringLiteral("Greška pri pokretanju programa za ažuriranje baza!"), TLogKind::lkError);
        return false;
    }
    // Whatever the updater reported: its own entry came from the handler.
    m_log.AddLogEntry(QStringLiteral("Ažuriranje baza - Završeno"), TLogKind::lkOk);

    if (!outsideAppError()) {
        m_reportStage(StageReports);
        m_log.AddLogEntry(QStringLiteral("Ažuriranje izveštaja - START"), TLogKind::lkInfo);
        if (!m_launcher.RunAndWait(m_settings.ListografPath, {QStringLiteral("automode")})) {
            m_log.AddLogEntry(
                QStringLiteral("Greška pri pokretanju programa za ažuriranje izveštaja!"), TLogKind::lkError);
        }
    }
    return true;
}

bool ExternalUpdaters::outsideAppError() const
{
    const std::lock_guard lock(m_resultMutex);
    return OutsideAppError;
}

void ExternalUpdaters::forgetResults()
{
    const std::lock_guard lock(m_resultMutex);
    OutsideAppError = false;
}

void ExternalUpdaters::HandleDbUpdateResult(int code)
{
    const std::lock_guard lock(m_resultMutex);
    for (const DbResultText& result : DbResults) {
        if (result.code == code) {
            m_log.AddLogEntry(QString::fromUtf8(result.text), result.kind);
            if (result.stopsReports) {
                OutsideAppError = true;
            }
            return;
        }
    }
}

void ExternalUpdaters::HandleReportUpdateResult(int code)
{
    const std::lock_guard lock(m_resultMutex);
    if (code == 0) {
        m_log.AddLogEntry(QStringLiteral("Ažuriranje izveštaja - Završeno"), TLogKind::lkOk);
    } else {
        m_log.AddLogEntry(QStringLiteral("Ažuriranje izveštaja završeno sa greškama!"), TLogKind::lkError);
    }
}

void ExternalUpdaters::handleResultMessage(int message, int code)
{
    if (message == WM_DBUPDATE_RESULT) {
        HandleDbUpdateResult(code);
    } else if (message == WM_REPORTUPDATE_RESULT) {
        HandleReportUpdateResult(code);
    }
}

} // namespace vz
