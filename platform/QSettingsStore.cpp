/*
 * Keeps named values in a QSettings object, either the user's own store or a given INI file. Each
 * read syncs first, so it sees changes made by other processes. Each write or removal syncs at
 * once and throws when the store reports an error, so a failure reaches the caller that made the
 * change.
 */
#include "platform/QSettingsStore.h"

namespace vz {

QSettingsStore::QSettingsStore()
    : m_settings(QStringLiteral("TAVRIN Computers"), QStringLiteral("Vazazezaduz"))
{
}

QSettingsStore::QSettingsStore(const QString& iniFilePath)
    : m_settings(iniFilePath, QSettings::IniFormat)
{
}

void QSettingsStore::refresh() const
{
    m_settings.sync();
}

int QSettingsStore::readInteger(const QString& name, int defaultValue) const
{
    refresh();
    const QVariant value = m_settings.value(name);
    if (!value.isValid()) {
        return defaultValue;
    }
    // A number stored as text is accepted, as the registry helpers did.
    bool ok = false;
    // Stored " 12 " gives 12; text that is no number, or one outside the int range, gives the
    // default.
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

bool QSettingsStore::valueExists(const QString& name) const
{
    refresh();
    return m_settings.contains(name);
}

QString QSettingsStore::readString(const QString& name, const QString& defaultValue) const
{
    refresh();
    const QVariant value = m_settings.value(name);
    // A stored empty text counts as present and is returned; only a missing value gives the
    // default.
    return value.isValid() ? value.toString() : defaultValue;
}

void QSettingsStore::writeInteger(const QString& name, int value)
{
    m_settings.setValue(name, value);
    commit();
}

void QSettingsStore::writeString(const QString& name, const QString& value)
{
    m_settings.setValue(name, value);
    commit();
}

void QSettingsStore::deleteValue(const QString& name)
{
    m_settings.remove(name);
    commit();
}

void QSettingsStore::commit()
{
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError) {
        throw SettingsError(
            QStringLiteral("Ne mogu da otvorim ključ za upis: %1").arg(m_settings.fileName()).toStdString());
    }
}

} // namespace vz
