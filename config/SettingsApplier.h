#pragma once

#include "config/LoadedSettings.h"

#include <QString>

namespace vz {

class ConfigDatabase;
class AutostartEntry;
class MessageBoxes;
class SettingsStore;

// What the settings dialog shows and gives back.
struct SettingsDialogValues {
    QString updFile;
    QString UpdaterPath;
    QString ListografPath;
    qint32 CheckType = 0;
    qint32 CheckInternetMethod = 1;
    bool Autorun = false;

    static SettingsDialogValues fromState(const LoadedSettings& state);
};

// Applies the settings dialog's values on OK: the fields of the main window,
// the stored location, the autostart entry and the per-user settings.
class SettingsApplier {
public:
    // `autostartCommand` is what the autostart entry is to run (the program in resident mode).
    SettingsApplier(ConfigDatabase& database, SettingsStore& settings, AutostartEntry& autostart,
        MessageBoxes& messages, QString autostartCommand);

    // True when everything was written, so the caller hides the error text of
    // the current page. A failing autostart or settings write is shown and
    // stops there; the fields keep their new values.
    bool apply(LoadedSettings& state, const SettingsDialogValues& values);

    // Autorun and CheckInternetMethod to the per-user settings; throws SettingsError.
    void SaveRegistrySettings(const LoadedSettings& state);

private:
    void storeUpdateFileLocation(const QString& location);
    void updateAutostart(bool autorun);

    ConfigDatabase& m_database;
    SettingsStore& m_settings;
    AutostartEntry& m_autostart;
    MessageBoxes& m_messages;
    QString m_autostartCommand;
};

} // namespace vz
