#include "app/WindowRunStages.h"

#include "app/TfrmVazaZezaduz.h"
#include "app/logviewers/LogViewers.h"
#include "app/progress/TreeDownloadProgressView.h"
#include "logging/RunLog.h"
#include "logging/progress/DownloadProgressDisplay.h"
#include "platform/ipc/ResultMessageServer.h"
#include "run/external/ExternalUpdaters.h"
#include "run/install/InstallView.h"
#include "run/install/Installer.h"
#include "run/systemcheck/SystemChecker.h"

#include <QCoreApplication>
#include <QThread>
#include <QTreeWidget>

namespace vz {

namespace {

class WindowRunStages final : public RunStages, private InstallView {
public:
    WindowRunStages(TfrmVazaZezaduz& window, const MainWindowWidgets& controls)
        : m_window(window)
        , m_updateList(controls.lvUpdProgData)
        , m_platform(window.services().platform)
        , m_progressView(controls.lvUpdProgData, controls.lblDownloadFigures)
        , m_progress(window.state(), m_progressView)
        , m_external(window.state(), *window.runLog(), window.dataModule(), *m_platform.launcher,
              [&window](int stage) { window.ReportStage(stage); })
        , m_results(m_platform.resultSocketName)
    {
        LogViewerWidgets widgets;
        widgets.updaterLogArea = controls.updaterLogArea;
        widgets.lblUpdaterLogFile = controls.lblUpdaterLogFile;
        widgets.Label1 = controls.Label1;
        widgets.lblListografLogFile = controls.lblListografLogFile;
        widgets.Memo1 = controls.Memo1;
        // The window opens the task dialog from imgInfo itself.
        m_viewers = new LogViewers(window.state(), widgets, &window);
        QObject::connect(&m_results, &ResultMessageServer::resultMessage, &m_results,
            [this](int message, int code) { m_external.HandleResultMessage(message, code); });
    }

    void SystemCheck() override
    {
        SystemChecker checker(m_window.state(), *m_window.runLog(), *m_platform.services, *m_platform.processes,
            m_window.services().program.filePath, [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
        checker.SystemCheck();
    }

    bool InstallUpdates() override
    {
        Installer installer(
            m_window.state(), *m_window.runLog(), m_window.dataModule(), m_window.services().settings, *this,
            m_platform.newHttpClient, [this](const QString& text) { m_window.SendRemoteLog(text); },
            InstallOptions {QString(), m_window.services().install.requireDigest, m_window.services().program.filePath,
                m_window.services().program.packageManaged()});
        return installer.InstallUpdates();
    }

    bool RunExternalUpdaters() override
    {
        // The socket is taken only for the updaters' time, so whichever
        // instance holds the run lock can hear them, never an idle one.
        if (!m_results.listen()) {
            m_window.runLog()->AddLogEntry(m_results.errorString(), TLogKind::lkError);
            m_window.runLog()->AddLogEntry(QStringLiteral("Programi za ažuriranje baza i izveštaja nisu pokrenuti: "
                                                          "njihovi rezultati ne bi mogli biti primljeni."),
                TLogKind::lkError);
            return false;
        }
        const bool result = m_external.RunExternalUpdaters();
        // Results sent just before an updater ended are still to be read.
        QCoreApplication::processEvents();
        m_results.close();
        return result;
    }

    void ShowUpdaterLog() override { m_viewers->ShowUpdaterLog(); }
    void ShowListografLog() override { m_viewers->ShowListografLog(); }

private:
    void SetUpdateListStatus(int index, const QString& text) override
    {
        if (QTreeWidgetItem* item = m_updateList->topLevelItem(index)) {
            item->setText(2, text);
        }
    }
    QString updateListCaption(int index) const override
    {
        const QTreeWidgetItem* item = m_updateList->topLevelItem(index);
        return item ? item->text(0) : QString();
    }
    HttpProgress downloadProgress() override { return m_progress.asHttpProgress(); }
    void processEvents() override { QCoreApplication::processEvents(); }

    TfrmVazaZezaduz& m_window;
    QTreeWidget* m_updateList;
    const RunPlatform& m_platform;
    TreeDownloadProgressView m_progressView;
    DownloadProgressDisplay m_progress;
    ExternalUpdaters m_external;
    ResultMessageServer m_results;
    LogViewers* m_viewers = nullptr;
};

} // namespace

std::unique_ptr<RunStages> makeWindowRunStages(TfrmVazaZezaduz& window, const MainWindowWidgets& controls)
{
    return std::make_unique<WindowRunStages>(window, controls);
}

} // namespace vz
