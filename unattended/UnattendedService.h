#pragma once

#include "config/InstallSettings.h"
#include "config/LoadedSettings.h"
#include "discovery/WindowState.h"
#include "discovery/check/CheckState.h"
#include "discovery/check/UpdateCheckView.h"
#include "discovery/connectivity/ConnectivityState.h"
#include "discovery/connectivity/ConnectivityView.h"
#include "logging/TLogKind.h"
#include "logging/status/StatusFile.h"
#include "logging/status/StatusReport.h"
#include "platform/ProgramInfo.h"
#include "platform/net/IcmpEcho.h"
#include "run/controller/RunView.h"
#include "support/RegionalSettings.h"
#include "support/UpdateOffer.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace vz {

class Clock;
class ConnectivityMonitor;
class ConnectivityProbe;
class HeadlessRunStages;
class HttpClient;
class JournalWriter;
class MessageBoxes;
class Parameters;
class PowerOff;
class ProcessControl;
class ProgramLauncher;
class ProgramOpener;
class RemoteLog;
class RemoteLogSource;
class RunController;
class RunJournal;
class RunLock;
class RunLog;
class ServiceManager;
class SettingsStore;
class StartScheduler;
class ConfigDatabase;
class UpdateCheck;

// The outside services of the unattended program; the program passes the
// system's, tests may pass their own.
struct UnattendedPlatform {
    ConfigDatabase& dm;
    const Clock& clock;
    MessageBoxes& messages;
    SettingsStore& settings;
    InstallSettings install;
    RegionalSettings regional;
    ProgramInfo program;
    std::shared_ptr<ServiceManager> services;
    std::shared_ptr<ProgramOpener> opener;
    std::shared_ptr<PowerOff> power;
    std::shared_ptr<ProcessControl> processes;
    std::shared_ptr<ProgramLauncher> launcher;
    QString resultSocketName;
    std::shared_ptr<ConnectivityProbe> probe;
    PingerFactory pingers;
    std::function<std::unique_ptr<HttpClient>()> newHttpClient;
    std::shared_ptr<JournalWriter> journal; // none: no journal
    QString statusFile;
};

// The resident program without a window: watches the connection, checks
// for updates at the policy's interval and runs the five stages as the
// window would, answering the start dialog from the policy (start now,
// inside the maintenance window and early enough to finish in it). It
// shares the run lock with the desktop instances and records every check
// and run in the machine-wide status file.
class UnattendedService final : public QObject, private RunView, private UpdateCheckView, private ConnectivityView {
    Q_OBJECT

public:
    enum class Mode { Resident, Once };

    UnattendedService(UnattendedPlatform platform, Mode mode);
    ~UnattendedService() override;
    UnattendedService(const UnattendedService&) = delete;
    UnattendedService& operator=(const UnattendedService&) = delete;

    // Loads the parameters, opens the run log and starts watching; false
    // (said on the error stream) when the program cannot go on.
    bool start();
    // Ends the watch. True when nothing is left to do; false when a run is in
    // progress, which then ends the loop itself once it is over.
    bool stop();

    // The run replaced this program: the caller executes the new file in place.
    bool restartRequested() const { return m_restart; }

signals:
    // Once: the check (and the run it allowed) is over; the program ends with `code`.
    void finished(int code);

private:
    // RunView
    Page currentPage() const override { return m_page; }
    void setCurrentPage(Page page) override;
    // Never asked: the policy has answered "start now" before the run begins.
    void askStartChoice(std::function<void(std::optional<TStartChoice>)> answered) override
    {
        answered(TStartChoice {});
    }
    void setActionPointer(int stage) override;
    void showStartError(bool show, const QString& text) override;
    void showDownloadError(bool show, const QString& text) override;
    void updateMinimizeImage() override { }
    void setExitEnabled(bool) override { }
    void setStartEnabled(bool enabled) override { m_startEnabled = enabled; }
    void setBusy(bool) override { }
    void setCursorBusy(bool) override { }
    void ShowLogNavigation(bool) override { }
    void ClearUpdateList() override { }
    void hideNoDataLabel() override { }
    void clearInfoImage() override { }
    void showCountdown(const TCountdownView&) override { }
    void startCountdownTimer() override { }
    bool shutdownRequested() const override { return m_platform.install.unattended.powerOff; }
    void btnIzlazClick() override;
    void closeWindow() override;
    void terminateApplication() override;

    // UpdateCheckView
    void ShowStageError(bool show, const QString& text) override;
    bool startEnabled() const override { return m_startEnabled; }
    void addUpdateListRow(const QString&, const QString&) override { }
    void repaintUpdateList() override { }
    void showInfoImage(const QString&, const QString&) override { }
    bool trayIconVisible() const override { return false; }
    void showTrayBalloon(const QString&) override { }
    // The check's continuation of a run cut short by a restart of its own.
    void btnStartClick() override { m_continuation = true; }
    void checkFinished() override;
    // The desktop's start page line; the status file says it here.
    void showCheckState(const TCheckState&) override { }

    // ConnectivityView
    void SetInternetStatus(bool) override { }
    void CheckForUpdates() override;
    void echoUnavailable(const QString& reason) override;
    bool applicationTerminated() const override { return m_stopped; }

    void recordCheck();
    // Starts the run the offer asks for when the policy allows it now.
    void decide();
    void leaveOfferForWindow(const StartDecision& decision);
    void runNow();
    void recordRun(const TLocalProgInfoList& before);
    void forgetOffer();
    void finishOnce();
    // The verdict of the status as it stands.
    int currentCode() const;
    void logEntry(std::optional<TLogKind> kind, const QString& text);
    qint64 lastRunSecs() const;

    UnattendedPlatform m_platform;
    Mode m_mode;
    // The records the parts below share, as the window keeps them.
    LoadedSettings m_loaded;
    UpdateOffer m_offer;
    WindowState m_windowState;
    ConnectivityState m_connectivityState;
    std::unique_ptr<RunLog> m_log;
    std::unique_ptr<RunJournal> m_journal;
    std::unique_ptr<Parameters> m_parameters;
    std::unique_ptr<RemoteLogSource> m_remoteSource;
    std::unique_ptr<RemoteLog> m_remoteLog;
    std::unique_ptr<StartScheduler> m_scheduler;
    std::unique_ptr<HeadlessRunStages> m_stages;
    std::unique_ptr<RunLock> m_runLock;
    std::unique_ptr<ProgramOpener> m_opener;
    std::unique_ptr<RunController> m_run;
    std::unique_ptr<UpdateCheck> m_check;
    std::unique_ptr<ConnectivityMonitor> m_connectivity;
    StatusFile m_status;
    QTimer m_checkNetTimer;
    QTimer m_windowTimer; // to the start of the next window while news wait for it
    QTimer m_onceLimit;
    QTimer m_firstCheck;
    QTimer m_finish;
    int m_finishCode = 0;
    Page m_page = Page::Start;
    bool m_startEnabled = false;
    bool m_continuation = false;
    bool m_stopped = false;
    bool m_restart = false;
    bool m_closeRequested = false;
    bool m_inRun = false;
    bool m_runStarted = false;
    int m_reached = 0;
    QString m_checkError;
    QString m_startError;
    QString m_waitingLogged; // the window wait last logged, so it is said once
    StatusRun m_currentRun;
};

} // namespace vz
