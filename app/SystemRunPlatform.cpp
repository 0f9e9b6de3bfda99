/*
 * Fills a RunPlatform with the implementations that act on the real system, and opens the start
 * dialog without blocking. The services are held by shared pointers, so copies of the returned
 * struct use the same objects, while the HTTP client, the stages and the dialogs are given as
 * functions and made only when called.
 */
#include "app/SystemRunPlatform.h"

#include "app/TfrmPodesavanja.h"
#include "app/TfrmStart.h"
#include "app/WindowRunStages.h"
#include "platform/autostart/FallbackAutostartEntry.h"
#include "platform/http/PlainHttpClient.h"
#include "platform/ipc/ResultSocketLocation.h"
#include "platform/launch/WaitingProgramLauncher.h"
#include "platform/net/ConnectedState.h"
#include "platform/net/ProgramPinger.h"
#include "platform/process/ProcProcessControl.h"
#include "platform/services/SystemdServiceManager.h"
#include "platform/shell/PowerOff.h"
#include "platform/shell/ProgramOpener.h"

namespace vz {

void openStartDialog(QWidget* parent, std::function<void(std::optional<TStartChoice>)> answered)
{
    auto* dialog = new TfrmStart(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog still exists while finished is delivered, so its choice can be read here.
    // Rejecting it also ends in this handler, which then passes an empty optional.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answered = std::move(answered)](int result) {
        answered(result == QDialog::Accepted ? std::optional<TStartChoice>(dialog->choice()) : std::nullopt);
    });
    dialog->open();
}

RunPlatform systemRunPlatform()
{
    RunPlatform platform;
    platform.services = std::make_shared<SystemdServiceManager>();
    platform.opener = std::make_shared<DetachedProgramOpener>();
    platform.power = std::make_shared<LogindPowerOff>();
    platform.processes = std::make_shared<ProcProcessControl>();
    platform.launcher = std::make_shared<WaitingProgramLauncher>();
    platform.resultSocketName = resultSocketNameFromEnvironment();
    platform.probe = std::make_shared<SystemConnectivityProbe>();
    platform.pingers = systemPingers();
    platform.autostart = std::make_shared<FallbackAutostartEntry>(FallbackAutostartEntry::forThisUser());
    // Each call gives a new client owned by the caller, so a worker thread can have one to itself.
    platform.newHttpClient = [] { return std::make_unique<PlainHttpClient>(); };
    platform.startDialog = &openStartDialog;
    platform.settingsDialog = &TfrmPodesavanja::openFor;
    platform.stages = [](TfrmVazaZezaduz& window, const MainWindowWidgets& controls) {
        return makeWindowRunStages(window, controls);
    };
    return platform;
}

} // namespace vz
