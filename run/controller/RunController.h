#pragma once

#include "run/RunState.h"
#include "run/schedule/StartChoice.h"
#include "support/RegionalSettings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vz {

class MessageBoxes;
class PowerOff;
class ProgramOpener;
class RunExecutor;
class RunLock;
class RunLog;
class RunStages;
class RunView;
class ServiceManager;
class StartScheduler;
class ConfigDatabase;
struct ConnectivityState;
struct LoadedSettings;
struct UpdateOffer;
struct WindowState;

// What a run needs besides the window: the stages, the outside services it
// stops and starts, and the channels it reports on.
struct RunControllerServices {
    RunStages& stages;
    RunLog& log;
    ConfigDatabase& dm;
    StartScheduler& scheduler;
    ServiceManager& services;
    ProgramOpener& opener;
    PowerOff& power;
    MessageBoxes& messages;
    RunLock& runLock;
    std::function<void(const QString&)> sendRemoteLog;
    QString ownProgramPath;
    RegionalSettings regional;
    // Where the run's work goes; nothing: on the caller's thread.
    RunExecutor* executor = nullptr;
    // On the window's thread, just before the work is handed to the executor:
    // what the run takes from the window is taken here.
    std::function<void()> beforeRun;
};

// The update run: the Start button's checks, the five stages one after the
// other, the end of the run and, in resident mode, the reset for the next one.
//
// The run owns its RunState. At the hand-over it takes a snapshot of the
// check's offer and the connectivity monitor's InternetRadi; what it hands
// back (the offer used up, the inventory read again by the resident reset)
// is put into the offer on the window's thread once the run is over. It
// reads the settings, which the settings dialog cannot change meanwhile.
//
// btnStartClick and what follows the run (afterRun) are the window thread's;
// the rest of the run is the executor's work, which reaches the window only
// through the view and the message boxes it was given. From the moment Start
// is pressed until the run has ended, a further start is refused.
class RunController {
public:
    RunController(const LoadedSettings& settings, UpdateOffer& offer, WindowState& window,
        const ConnectivityState& connectivity, RunView& view, RunControllerServices services);

    void btnStartClick();
    // The page control's change handler; runs the stages when the download page is current.
    void PageCtrlChange();
    void ReportStage(int stage);
    void ShowStageError(bool show, const QString& text);
    void RestartSelf();
    bool ShutdownComputer();
    void residentReset();

    // From the moment Start is pressed (its dialog included) until the run's
    // end has been handled on the window's thread; the CONFIG connection is
    // the run's meanwhile, and the settings cannot change.
    bool runInProgress() const { return m_phase != Phase::Idle; }
    // A request to end the program that came during the run: carried out
    // through the window's close once the run has returned.
    void endAfterRun() { m_endAfterRun = true; }
    // The run's own state; read it only while no run goes on.
    const RunState& state() const { return m_run; }

    static QString stageRemoteText(int stage);
    // The box at the end of a run: the plain success text only when everything offered was installed.
    static QString endOfRunText(const QStringList& failed);

private:
    enum class Phase { Idle, Asking, Running };
    // What the window's thread does once the work is over.
    enum class Ending { Refused, Stopped, Ended, Resident, Close, Restart };
    // What the run hands back to the window's thread at its end.
    struct RunResult {
        Ending ending = Ending::Refused;
        // The run's decision on the restart into a new version, for the offer.
        bool NewVazaZezaduz = false;
        // Read again by the resident reset; the offer starts from it.
        std::optional<TLocalProgInfoList> LocalProgInfoList;
    };

    void onStartChoice(const std::optional<TStartChoice>& choice);
    void beginRun();
    void runFromChecks(bool internetUp, RunResult& result);
    void afterRun(RunResult& result);
    bool acquireRunLock();
    bool startChecksPass(bool internetUp);
    void refuseStart(const QString& text);
    void stagesAndEnd(RunResult& result);
    bool runStages();
    void endOfRun(RunResult& result);
    void startStoppedAgain();
    TLocalProgInfoList residentResetOfRun();
    void residentResetOfWindow(RunResult& result);
    bool closeIfAsked();

    const LoadedSettings& m_settings;
    UpdateOffer& m_offer; // the check's; changed here only on the window's thread
    WindowState& m_window;
    const ConnectivityState& m_connectivity;
    RunState m_run; // the executor's while a run goes on
    RunView& m_view;
    RunControllerServices m_services;
    Phase m_phase = Phase::Idle;
    bool m_inStages = false; // the executor's
    bool m_endAfterRun = false;
};

} // namespace vz
