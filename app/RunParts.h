#pragma once

#include <memory>

class QTimer;

namespace vz {

class ConnectivityMonitor;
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

    std::unique_ptr<Parameters> parameters;
    std::unique_ptr<RemoteLogSource> remoteSource;
    std::unique_ptr<RemoteLog> remoteLog;
    std::unique_ptr<StartScheduler> scheduler;
    std::unique_ptr<SettingsApplier> settingsApplier;
    std::unique_ptr<RunStages> stages;
    std::unique_ptr<RunLock> runLock;
    std::unique_ptr<RunController> run;
    std::unique_ptr<UpdateCheck> check;
    std::unique_ptr<ConnectivityMonitor> connectivity;
};

} // namespace vz
