#pragma once

#include "config/InstallSettings.h"
#include "config/LoadedSettings.h"
#include "support/LocalProgInfo.h"
#include "support/RegionalSettings.h"

namespace vz {

class ConfigDatabase;
class MessageBoxes;
class SettingsStore;

// Names of the per-user settings values.
namespace SettingName {
inline const QString Autorun = QStringLiteral("Autorun");
inline const QString CheckNetMethod = QStringLiteral("CheckNetMethod");
inline const QString UpdateContinue = QStringLiteral("UpdateContinue");
} // namespace SettingName

// The customer identification (parameter custid); empty when the row is
// missing. Opens the CONFIG connection when it is closed and closes it again.
QString readCustomerIdFrom(ConfigDatabase& database);

// Loads the program's settings at start-up and reads the two named
// parameters that other parts read again later.
class Parameters {
public:
    Parameters(ConfigDatabase& database, SettingsStore& settings, MessageBoxes& messages,
        const InstallSettings& install, const RegionalSettings& regional);

    // Fills the inventory, the update file location, the comparison type, the
    // program paths and the per-user settings. Shows its own messages.
    bool LoadParameters(LoadedSettings& state, TLocalProgInfoList& LocalProgInfoList);

    // Empty when the row is missing; a failure to open the connection throws.
    QString ReadUpdateFileUrl();
    QString ReadCustomerId();

private:
    QString programPath(qint32 moduleId, const QString& defaultPath) const;

    ConfigDatabase& m_database;
    SettingsStore& m_settings;
    MessageBoxes& m_messages;
    const InstallSettings& m_install;
    const RegionalSettings& m_regional;
};

} // namespace vz
