#include "config/Parameters.h"

#include "config/ConfigDatabase.h"
#include "config/Inventory.h"
#include "config/firebird/FbErrorText.h"
#include "platform/MessageBoxes.h"
#include "platform/SettingsStore.h"
#include "support/LocalProgInfo.h"

#include <QFileInfo>

namespace vz {

Parameters::Parameters(ConfigDatabase& database, SettingsStore& settings, MessageBoxes& messages,
    const InstallSettings& install, const RegionalSettings& regional)
    : m_database(database)
    , m_settings(settings)
    , m_messages(messages)
    , m_install(install)
    , m_regional(regional)
{
}

bool Parameters::LoadParameters(LoadedSettings& state, TLocalProgInfoList& LocalProgInfoList)
{
    m_database.setServerAndDatabase(m_install.server, m_install.database);
    try {
        m_database.openConfig();
    } catch (const FbError& error) {
        m_messages.showError(
            QStringLiteral("Greška u pristupu CONFIG bazi.%1%2").arg(QStringLiteral("\r\n"), fbErrorText(error)));
        return false;
    }

    try {
        QString errorText;
        if (!Inventory(m_database, m_regional).LoadLocalProgInfo(LocalProgInfoList, errorText)) {
            m_messages.showError(errorText);
            return false;
        }
    } catch (const std::exception& error) {
        m_messages.showError(QStringLiteral("Greška u učitavanju parametara. %1").arg(QString::fromUtf8(error.what())));
        return false;
    }

    if (state.UpdFileLocation.trimmed().isEmpty()) {
        state.UpdFileLocation = ReadUpdateFileUrl();
    }
    if (state.CheckType == -1) {
        state.CheckType = 0;
    }
    state.UpdaterPath = programPath(ModuleId::DatabaseUpdater, m_install.defaultUpdaterPath);
    state.ListografPath = programPath(ModuleId::Listograf, m_install.defaultListografPath);
    state.Autorun = m_settings.readBool(SettingName::Autorun, false);
    state.CheckInternetMethod = m_settings.readInteger(SettingName::CheckNetMethod, 1);
    return true;
}

QString Parameters::ReadUpdateFileUrl()
{
    return m_database.parameter(QStringLiteral("autoupd_file_url"));
}

QString Parameters::ReadCustomerId()
{
    return readCustomerIdFrom(m_database);
}

QString readCustomerIdFrom(ConfigDatabase& database)
{
    return database.parameter(QStringLiteral("custid"));
}

QString Parameters::programPath(qint32 moduleId, const QString& defaultPath) const
{
    // The stored path is used as stored; only the emptiness test trims it.
    QString stored = m_database.moduleFile(moduleId);
    if (stored.trimmed().isEmpty() && QFileInfo(defaultPath).isFile()) {
        return defaultPath;
    }
    return stored;
}

} // namespace vz
