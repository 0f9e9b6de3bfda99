#pragma once

#include "support/RegionalSettings.h"

#include <QString>

#include <functional>

namespace vz {

class MessageBoxes;
class PowerOff;
class ProgramOpener;
class RunLock;
class RunLog;
class RunStages;
class RunView;
class ServiceManager;
class StartScheduler;
class TDM1;
struct TMainState;

// What a run needs besides the window: the stages, the outside services it
// stops and starts, and the channels it reports on.
struct RunControllerServices {
    RunStages& stages;
    RunLog& log;
    TDM1& dm;
    StartScheduler& scheduler;
    ServiceManager& services;
    ProgramOpener& opener;
    PowerOff& power;
    MessageBoxes& messages;
    RunLock& runLock;
    std::function<void(const QString&)> sendRemoteLog;
    QString ownProgramPath;
    RegionalSettings regional;
};

// The update run: the Start button's checks, the five stages one after the
// other, the end of the run and, in resident mode, the reset for the next one.
class RunController {
public:
    RunController(TMainState& state, RunView& view, RunControllerServices services);

    void btnStartClick();
    // The page control's change handler; runs the stages when the download page is current.
    void PageCtrlChange();
    void ReportStage(int stage);
    void ShowStageError(bool show, const QString& text);
    void RestartSelf();
    bool ShutdownComputer();
    void residentReset();

    // From the first stage until the run's end is handled; the window's
    // lists, log and settings belong to the run meanwhile.
    bool runInProgress() const { return m_running; }
    // A request to end the program that came during the run: carried out
    // through the window's close once the run has returned.
    void EndAfterRun() { m_endAfterRun = true; }

    static QString stageRemoteText(int stage);

private:
    bool acquireRunLock();
    bool startChecksPass();
    void refuseStart(const QString& text);
    bool runStages();
    void endOfRun();
    void startStoppedAgain();

    TMainState& m_state;
    RunView& m_view;
    RunControllerServices m_services;
    bool m_running = false;
    bool m_endAfterRun = false;
};

} // namespace vz
