#include "config/Parameters.h"

#include "config/DM.h"
#include "config/Inventory.h"
#include "config/firebird/FbErrorText.h"
#include "platform/MessageBoxes.h"
#include "platform/SettingsStore.h"

#include <QFileInfo>

namespace vz {

Parameters::Parameters(TDM1& dm, SettingsStore& settings, MessageBoxes& messages, const InstallSettings& install,
    const RegionalSettings& regional)
    : m_dm(dm)
    , m_settings(settings)
    , m_messages(messages)
    , m_install(install)
    , m_regional(regional)
{
}

bool Parameters::LoadParameters(LoadedSettings& state, TLocalProgInfoList& LocalProgInfoList)
{
    m_dm.setServerAndDatabase(m_install.server, m_install.database);
    try {
        m_dm.openConfig();
    } catch (const FbError& error) {
        m_messages.showError(
            QStringLiteral("Greška u pristupu CONFIG bazi.%1%2").arg(QStringLiteral("\r\n"), FbErrorText(error)));
        return false;
    }

    try {
        QString errorText;
        if (!Inventory(m_dm, m_regional).LoadLocalProgInfo(LocalProgInfoList, errorText)) {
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
    state.UpdaterPath = programPath(QStringLiteral("SELECT FAJL FROM MODUL WHERE ID=50"), m_install.defaultUpdaterPath);
    state.ListografPath
        = programPath(QStringLiteral("SELECT FAJL FROM MODUL WHERE ID=14"), m_install.defaultListografPath);
    state.Autorun = m_settings.readBool(SettingName::Autorun, false);
    state.CheckInternetMethod = m_settings.readInteger(SettingName::CheckNetMethod, 1);
    return true;
}

QString Parameters::ReadUpdateFileUrl()
{
    return readParameter(QStringLiteral("SELECT VREDNOST FROM PARAMETRI WHERE NAZIV='autoupd_file_url'"));
}

QString Parameters::ReadCustomerId()
{
    return ReadCustomerIdFrom(m_dm, m_regional);
}

namespace {

QString readParameterFrom(TDM1& dm, const QString& sql, const RegionalSettings& regional)
{
    const bool openedHere = !dm.DBConfig.isConnected();
    if (openedHere) {
        dm.openConfig();
    }
    QString value = QueryScalar(&dm.DBConfig, sql, 0, regional);
    if (openedHere) {
        dm.DBConfig.close();
    }
    return value;
}

} // namespace

QString ReadCustomerIdFrom(TDM1& dm, const RegionalSettings& regional)
{
    return readParameterFrom(dm, QStringLiteral("SELECT VREDNOST FROM PARAMETRI WHERE NAZIV='custid'"), regional);
}

QString Parameters::readParameter(const QString& sql)
{
    return readParameterFrom(m_dm, sql, m_regional);
}

QString Parameters::programPath(const QString& sql, const QString& defaultPath) const
{
    // The stored path is used as stored; only the emptiness test trims it.
    QString stored = QueryScalar(&m_dm.DBConfig, sql, 0, m_regional);
    if (stored.trimmed().isEmpty() && QFileInfo(defaultPath).isFile()) {
        return defaultPath;
    }
    return stored;
}

} // namespace vz
