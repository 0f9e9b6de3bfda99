#include "config/SettingsApplier.h"

#include "config/ConfigDatabase.h"
#include "config/Parameters.h"
#include "platform/MessageBoxes.h"
#include "platform/SettingsStore.h"
#include "platform/autostart/AutostartEntry.h"

namespace vz {

SettingsDialogValues SettingsDialogValues::fromState(const LoadedSettings& state)
{
    SettingsDialogValues values;
    values.updFile = state.UpdFileLocation;
    values.UpdaterPath = state.UpdaterPath;
    values.ListografPath = state.ListografPath;
    values.CheckType = state.CheckType;
    values.CheckInternetMethod = state.CheckInternetMethod;
    values.Autorun = state.Autorun;
    return values;
}

SettingsApplier::SettingsApplier(ConfigDatabase& database, SettingsStore& settings, AutostartEntry& autostart,
    MessageBoxes& messages, QString autostartCommand)
    : m_database(database)
    , m_settings(settings)
    , m_autostart(autostart)
    , m_messages(messages)
    , m_autostartCommand(std::move(autostartCommand))
{
}

bool SettingsApplier::apply(LoadedSettings& state, const SettingsDialogValues& values)
{
    state.UpdFileLocation = values.updFile;
    if (!values.updFile.isEmpty()) {
        storeUpdateFileLocation(values.updFile);
    }
    state.CheckType = values.CheckType;
    state.UpdaterPath = values.UpdaterPath;
    state.ListografPath = values.ListografPath;
    state.CheckInternetMethod = values.CheckInternetMethod;
    state.Autorun = values.Autorun;

    try {
        updateAutostart(state.Autorun);
        SaveRegistrySettings(state);
    } catch (const AutostartError& error) {
        m_messages.showError(error.message());
        return false;
    } catch (const SettingsError& error) {
        m_messages.showError(error.message());
        return false;
    }
    return true;
}

void SettingsApplier::SaveRegistrySettings(const LoadedSettings& state)
{
    m_settings.writeBool(SettingName::Autorun, state.Autorun);
    m_settings.writeInteger(SettingName::CheckNetMethod, state.CheckInternetMethod);
}

void SettingsApplier::storeUpdateFileLocation(const QString& location)
{
    // A missing row is not created, and a failed write leaves only the field changed.
    try {
        m_database.setParameter(QStringLiteral("autoupd_file_url"), location);
    } catch (const FbError&) {
    }
}

void SettingsApplier::updateAutostart(bool autorun)
{
    if (autorun) {
        m_autostart.write(m_autostartCommand);
        if (const QString note = m_autostart.note(); !note.isEmpty()) {
            m_messages.showInformation(note);
        }
    } else if (m_autostart.exists()) {
        m_autostart.remove();
    }
}

} // namespace vz
