/*
 * Builds the objects behind the main window in dependency order and connects them to the window,
 * its services and the parts made before them. The parts share plain references and pointers, so
 * the window must outlive them. A run goes from the controller through the executor to its own
 * thread, and reaches the window and its message boxes through the queued objects. At the end the
 * run is waited for before any part is destroyed.
 */
#include "app/RunParts.h"

#include "app/TfrmVazaZezaduz.h"
#include "config/Parameters.h"
#include "config/SettingsApplier.h"
#include "discovery/check/UpdateCheck.h"
#include "discovery/connectivity/ConnectivityMonitor.h"
#include "logging/RemoteLog.h"
#include "logging/RunLog.h"
#include "platform/RunLock.h"
#include "platform/autostart/AutostartEntry.h"
#include "run/RunStages.h"
#include "run/controller/QueuedRunView.h"
#include "run/controller/RunController.h"
#include "run/controller/RunExecutor.h"
#include "run/schedule/StartScheduler.h"

namespace vz {

RunParts::RunParts(TfrmVazaZezaduz& window, const MainWindowWidgets& controls, QTimer& connectivityTimer)
{
    const MainWindowServices& services = window.services();
    const RunPlatform& platform = services.platform;
    RunLog& runLog = *window.runLog();
    const auto remoteReport = [&window](const QString& text) { window.SendRemoteLog(text); };

    parameters = std::make_unique<Parameters>(
        services.dm, services.settings, services.messages, services.install, services.regional);
    remoteSource = std::make_unique<ParametersRemoteLogSource>(*parameters);
    remoteLog = std::make_unique<RemoteLog>(*remoteSource, platform.newHttpClient);
    remoteLog->setDropNotice([&runLog](const QString& text, TLogKind kind) { runLog.AddLogEntry(text, kind); });
    scheduler = std::make_unique<StartScheduler>(window.ownState(), services.clock);
    settingsApplier = std::make_unique<SettingsApplier>(services.dm, services.settings, *platform.autostart,
        services.messages, autostartCommand(services.program.filePath));
    stages = platform.stages(window, controls);
    runLock = std::make_unique<RunLock>(RunLock::sharedLockFileFor(services.program.folder()));
    runView = std::make_unique<QueuedRunView>(window, &window);
    runMessages = std::make_unique<QueuedMessageBoxes>(services.messages, &window);
    // The callback looks up runMessages when it is called. The message boxes are therefore
    // declared before the executor: members are destroyed in reverse order, so the executor goes
    // while they still exist.
    executor = std::make_unique<ThreadRunExecutor>([this] { runMessages->cancelAll(); });
    // The last lambda reads check only when it is called, though check is made further down, so no
    // run may start until this constructor is done.
    run = std::make_unique<RunController>(window.settings(), window.offer(), window.ownState(), window.connectivity(),
        *runView,
        RunControllerServices {*stages, runLog, services.dm, *scheduler, *platform.services, *platform.opener,
            *platform.power, *runMessages, *runLock, remoteReport, services.program.filePath, services.regional,
            executor.get(), [this] {
                // A check still on its way would change the list under the run.
                check->stop();
                runView->snapshot();
                this->stages->prepareRun();
            }});
    check = std::make_unique<UpdateCheck>(window.offer(), window.settings(), window.ownState(), window, runLog,
        services.dm, services.settings, services.clock, services.regional, platform.newHttpClient,
        services.install.trustedKeys, remoteReport, TrustRules::of(services.install));
    check->setDailyInventory(services.install.dailyInventory);
    connectivity = std::make_unique<ConnectivityMonitor>(window.connectivity(), window.settings(), window.ownState(),
        window, *platform.probe, platform.pingers, connectivityTimer);
}

RunParts::~RunParts()
{
    // The members are released only after this body, so the run's thread still finds its stages,
    // lock, view and message boxes while it finishes.
    waitForRun();
}

void RunParts::waitForRun()
{
    executor->waitForEnd();
}

} // namespace vz
