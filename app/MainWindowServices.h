#pragma once

#include "app/RunPlatform.h"
#include "config/InstallSettings.h"
#include "platform/ProgramInfo.h"
#include "support/RegionalSettings.h"

namespace vz {

class Clock;
class MessageBoxes;
class SettingsStore;
class ConfigDatabase;

// What the main window is given from outside: the clock, the dialogs and the
// stores, so that tests can answer and inspect them.
struct MainWindowServices {
    ConfigDatabase& dm;
    const Clock& clock;
    MessageBoxes& messages;
    SettingsStore& settings;
    InstallSettings install;
    RegionalSettings regional;
    ProgramInfo program;
    RunPlatform platform;
};

} // namespace vz
