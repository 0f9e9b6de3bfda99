#pragma once

#include <memory>

class QTimer;

namespace vz {

class ConnectivityMonitor;
class QueuedMessageBoxes;
class QueuedRunView;
class ThreadRunExecutor;
class Parameters;
class RemoteLog;
class RemoteLogSource;
class RunController;
class RunLock;
class RunStages;
class SettingsApplier;
class StartScheduler;
class TfrmVazaZezaduz;
class UpdateCheck;
struct MainWindowWidgets;

// The parts behind the main window, wired to it: the window is their view and
// they are its handlers, so they are made once the window's controls exist.
// Each part has this one owner.
class RunParts {
public:
    RunParts(TfrmVazaZezaduz& window, const MainWindowWidgets& controls, QTimer& connectivityTimer);
    ~RunParts();
    RunParts(const RunParts&) = delete;
    RunParts& operator=(const RunParts&) = delete;

    // Waits for a run that is still going (the program's end): a question it
    // waits on counts as answered. Nothing of the run reaches the window after.
    void waitForRun();

    std::unique_ptr<Parameters> parameters;
    std::unique_ptr<RemoteLogSource> remoteSource;
    std::unique_ptr<RemoteLog> remoteLog;
    std::unique_ptr<StartScheduler> scheduler;
    std::unique_ptr<SettingsApplier> settingsApplier;
    std::unique_ptr<RunStages> stages;
    std::unique_ptr<RunLock> runLock;
    // The window and its message boxes as the run's thread reaches them.
    std::unique_ptr<QueuedRunView> runView;
    std::unique_ptr<QueuedMessageBoxes> runMessages;
    std::unique_ptr<ThreadRunExecutor> executor;
    std::unique_ptr<RunController> run;
    std::unique_ptr<UpdateCheck> check;
    std::unique_ptr<ConnectivityMonitor> connectivity;
};

} // namespace vz
