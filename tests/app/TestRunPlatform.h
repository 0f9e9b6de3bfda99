#pragma once

#include "app/RunPlatform.h"
#include "app/TfrmPodesavanja.h"
#include "common/FakeServiceManager.h"
#include "common/core/RunFakes.h"
#include "config/LoadedSettings.h"
#include "config/SettingsApplier.h"
#include "platform/autostart/XdgAutostartEntry.h"
#include "platform/http/PlainHttpClient.h"
#include "platform/launch/WaitingProgramLauncher.h"
#include "platform/net/ConnectedState.h"
#include "platform/process/ProcProcessControl.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace vz::test {

// The system's connected state, as the test sets it (the machine's own
// answer depends on its network).
class FixedConnectivityProbe final : public ConnectivityProbe {
public:
    bool IsInternetConnected() override { return connected; }
    bool connected = true;
};

// The dialogs' answers and the fakes of what cannot run here (service
// manager, power-off, opening programs); the rest is real.
struct TestRunPlatform {
    std::shared_ptr<FakeServiceManager> services = std::make_shared<FakeServiceManager>();
    std::shared_ptr<RecordingProgramOpener> opener = std::make_shared<RecordingProgramOpener>();
    std::shared_ptr<RecordingPowerOff> power = std::make_shared<RecordingPowerOff>();
    std::shared_ptr<FixedConnectivityProbe> probe = std::make_shared<FixedConnectivityProbe>();
    std::shared_ptr<ProcessControl> processes = std::make_shared<ProcProcessControl>();
    ScriptedStages* stages = nullptr; // owned by the window once made
    std::optional<TStartChoice> startAnswer;
    int startDialogShown = 0;
    // Nothing: the settings dialog is cancelled.
    std::optional<SettingsDialogValues> settingsAnswer;
    // The program's own settings dialog, answered by the test's clicks, in place of settingsAnswer.
    bool realSettingsDialog = false;
    int settingsDialogShown = 0;
    // The system threads the ping attempts ran on, one entry per attempt.
    struct PingThreads {
        std::mutex mutex;
        std::vector<long> ids;
    };
    std::shared_ptr<PingThreads> pingThreads = std::make_shared<PingThreads>();
    // In place of the real echo when set (then pingThreads stays empty).
    PingerFactory pingers;
    // The HTTP clients of checks, reports and downloads; unset: the real client.
    std::function<std::unique_ptr<HttpClient>()> httpClients;

    RunPlatform make(const QString& autostartFolder)
    {
        RunPlatform platform;
        platform.services = services;
        platform.opener = opener;
        platform.power = power;
        platform.probe = probe;
        platform.processes = processes;
        platform.launcher = std::make_shared<WaitingProgramLauncher>();
        static int sockets = 0;
        platform.resultSocketName
            = QStringLiteral("vz-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++sockets);
        platform.pingers = pingers ? pingers : [pingThreads = pingThreads] {
            const std::lock_guard lock(pingThreads->mutex);
            pingThreads->ids.push_back(static_cast<long>(::gettid()));
            return std::make_unique<IcmpPinger>();
        };
        platform.autostart = std::make_shared<XdgAutostartEntry>(autostartFolder);
        platform.newHttpClient = httpClients
            ? httpClients
            : std::function<std::unique_ptr<HttpClient>()>([] { return std::make_unique<PlainHttpClient>(); });
        platform.startDialog = [this](QWidget*, const std::function<void(std::optional<TStartChoice>)>& answered) {
            ++startDialogShown;
            answered(startAnswer);
        };
        platform.settingsDialog
            = [this](QWidget* parent, const SettingsDialogValues& shown, const std::function<QString()>& refusal,
                  const std::function<void(std::optional<SettingsDialogValues>)>& answered) {
                  ++settingsDialogShown;
                  if (realSettingsDialog) {
                      TfrmPodesavanja::openFor(parent, shown, refusal, answered);
                      return;
                  }
                  // An OK refused leaves the dialog open: no answer yet.
                  if (settingsAnswer && !refusal().isEmpty()) {
                      return;
                  }
                  answered(settingsAnswer);
              };
        platform.stages = [this](TfrmVazaZezaduz&, const MainWindowWidgets&) {
            auto made = std::make_unique<ScriptedStages>();
            stages = made.get();
            return made;
        };
        return platform;
    }
};

} // namespace vz::test
