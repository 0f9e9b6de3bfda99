#pragma once

#include "platform/net/IcmpEcho.h"
#include "run/schedule/StartChoice.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vz {

class AutostartEntry;
class ConnectivityProbe;
class HttpClient;
class PowerOff;
class ProcessControl;
class ProgramLauncher;
class ProgramOpener;
class RunStages;
class ServiceManager;
class SettingsApplier;
struct SettingsDialogValues;
class TfrmVazaZezaduz;
struct MainWindowWidgets;

// The outside services a run and the checks use, and the dialogs the window
// asks; the program passes the system's, tests pass fakes and answers.
struct RunPlatform {
    std::shared_ptr<ServiceManager> services;
    std::shared_ptr<ProgramOpener> opener;
    std::shared_ptr<PowerOff> power;
    std::shared_ptr<ProcessControl> processes;
    // Starts the external updaters and waits for them.
    std::shared_ptr<ProgramLauncher> launcher;
    // Where the external updaters send their results (a local socket name).
    QString resultSocketName;
    std::shared_ptr<ConnectivityProbe> probe;
    PingerFactory pingers;
    std::shared_ptr<AutostartEntry> autostart;
    std::function<std::unique_ptr<HttpClient>()> newHttpClient;
    // Opens the start dialog and returns; the answer (nothing when it was not
    // confirmed) is given once it closes.
    std::function<void(QWidget* parent, std::function<void(std::optional<TStartChoice>)> answered)> startDialog;
    // Opens the settings dialog with the values shown and returns; the edited
    // values (nothing when it was cancelled) are given once it closes. An OK
    // while `refusal` gives a text is not taken: the dialog stays open with
    // the edits and shows that text.
    std::function<void(QWidget* parent, const SettingsDialogValues& shown, std::function<QString()> refusal,
        std::function<void(std::optional<SettingsDialogValues>)> answered)>
        settingsDialog;
    // The working stages of a run, made once the window's controls exist.
    std::function<std::unique_ptr<RunStages>(TfrmVazaZezaduz& window, const MainWindowWidgets& controls)> stages;
};

} // namespace vz
