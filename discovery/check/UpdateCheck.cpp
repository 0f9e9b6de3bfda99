#include "discovery/check/UpdateCheck.h"

#include "config/DM.h"
#include "config/Inventory.h"
#include "config/LocalProgInfo.h"
#include "config/Parameters.h"
#include "discovery/DownloadToTempFile.h"
#include "discovery/DateTime.h"
#include "discovery/SimpleVersion.h"
#include "discovery/UpdateFileReader.h"
#include "discovery/check/UpdateCheckView.h"
#include "logging/RunLog.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "platform/http/HttpClient.h"
#include "shell/MainState.h"

#include <QFile>
#include <QVariantMap>

namespace vz {

namespace {

// The description file is read once; left behind, a file every few seconds
// would fill the temporary folder.
class RemoveWhenRead {
public:
    explicit RemoveWhenRead(QString path)
        : m_path(std::move(path))
    {
    }
    ~RemoveWhenRead()
    {
        if (!m_path.isEmpty()) {
            QFile::remove(m_path);
        }
    }
    RemoveWhenRead(const RemoveWhenRead&) = delete;
    RemoveWhenRead& operator=(const RemoveWhenRead&) = delete;

private:
    QString m_path;
};

} // namespace

UpdateCheck::UpdateCheck(TMainState& state, UpdateCheckView& view, RunLog& log, TDM1& dm, SettingsStore& settings,
                         const Clock& clock, RegionalSettings regional, ClientFactory newClient)
    : m_state(state)
    , m_view(view)
    , m_log(log)
    , m_dm(dm)
    , m_settings(settings)
    , m_clock(clock)
    , m_regional(std::move(regional))
    , m_newClient(std::move(newClient))
{
}

void UpdateCheck::CheckForUpdates()
{
    m_log.AddLogEntry(QStringLiteral("Internet konekcija aktivna"), TLogKind::lkInfo);
    m_state.fProcessingUpdFile = true;
    if (fetchAndRead()) {
        continueInterruptedRun();
    }
}

bool UpdateCheck::fetchAndRead()
{
    if (m_state.UpdFileLocation.trimmed().isEmpty()) {
        m_view.ShowStageError(true, QStringLiteral("Nije definisana putanja do podataka za ažuriranje"));
        m_view.setStartEnabled(false);
        return false;
    }

    QString fileName;
    try {
        const std::unique_ptr<HttpClient> client = m_newClient();
        fileName = DownloadToTempFile(*client, m_state.UpdFileLocation);
    } catch (const std::exception& error) {
        m_view.ShowStageError(true, QStringLiteral("Greška u preuzimanju podataka za ažuriranje. ")
                                        + QString::fromUtf8(error.what()));
        m_view.setStartEnabled(false);
        m_state.fProcessingUpdFile = false;
        return false;
    }

    if (!fileName.isEmpty()) {
        const RemoveWhenRead removal(fileName);
        readUpdateFile(fileName);
    }
    return true;
}

void UpdateCheck::readUpdateFile(const QString& fileName)
{
    try {
        m_view.ShowStageError(false, QString());
        const Inventory inventory(m_dm, m_regional);
        UpdateFileReader reader(m_state, inventory, m_regional);
        if (!reader.ParseUpdateFile(fileName)) {
            m_view.ShowStageError(true, QStringLiteral("Greška u obradi podataka za ažuriranje"));
            m_view.setStartEnabled(false);
        } else if (m_state.ImaNovaVerzija) {
            ShowUpdateNotice();
            m_view.setStartEnabled(true);
            if (m_view.trayIconVisible()) {
                m_view.showTrayBalloon(QStringLiteral("Nova verzija je dostupna"));
            }
            InsertWebMessage(QStringLiteral("Nova verzija je dostupna."));
        } else {
            m_state.fProcessingUpdFile = false;
        }
    } catch (const std::exception&) {
        // The notice is best effort; the check stays pending as it got.
    }
}

void UpdateCheck::continueInterruptedRun()
{
    if (!m_view.startEnabled() || !m_settings.readBool(SettingName::UpdateContinue, false)) {
        return;
    }
    try {
        m_settings.writeBool(SettingName::UpdateContinue, false);
    } catch (const SettingsError&) {
        // Carrying on matters more than the flag; a stale flag only repeats
        // the start without the dialog once more.
    }
    m_state.bStartDelay = true;
    m_view.btnStartClick();
}

void UpdateCheck::ShowUpdateNotice()
{
    QString notice;
    for (const auto& record : m_state.UpdProgInfoList) {
        const QString name = GetModuleDisplayName(m_state.LocalProgInfoList, record->Modul);
        if (name.isEmpty()) {
            continue;
        }
        const QString newVersion = SimpleVersionToStr(record->Version);
        const QString oldVersion = SimpleVersionToStr(record->OldVersion);
        const QString oldDate = m_regional.formatDate(QDateTimeFromDateTime(record->OldDate).date());
        m_view.addUpdateListRow(name, newVersion);
        notice += QStringLiteral("%1: %2 (%3) => %4\r\n").arg(name, oldVersion, oldDate, newVersion);
    }
    if (!notice.trimmed().isEmpty()) {
        m_view.showInfoImage(QStringLiteral("Nove verzije|") + notice + QStringLiteral("\r\n\r\n|0"), notice);
    }
    m_view.repaintUpdateList();
}

void UpdateCheck::InsertWebMessage(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return;
    }
    try {
        m_dm.openConfig();
        m_dm.executeWrite(QStringLiteral("insert into web_msgs (datum_vreme, status, poruka, from_zapid, to_zapid, "
                                         "tip, prioritet)\r\nvalues (:datum_vreme, :status, :poruka, -1, -1, 3, 2)"),
                          QVariantMap{{QStringLiteral("datum_vreme"), m_clock.now()},
                                      {QStringLiteral("status"), 3},
                                      {QStringLiteral("poruka"), text}});
    } catch (const std::exception&) {
        // A missing message row must not disturb the check.
    }
}

} // namespace vz
