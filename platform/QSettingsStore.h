#pragma once

#include "platform/SettingsStore.h"

#include <QSettings>

namespace vz {

// QSettings under "TAVRIN Computers"/"Vazazezaduz": the registry key on
// Windows, an INI file below XDG_CONFIG_HOME on Linux.
class QSettingsStore final : public SettingsStore {
public:
    QSettingsStore();
    // An INI file of its own: for tests and for tools that must not touch the user's settings.
    explicit QSettingsStore(const QString& iniFilePath);

    int readInteger(const QString& name, int defaultValue) const override;
    bool valueExists(const QString& name) const override;
    QString readString(const QString& name, const QString& defaultValue) const override;
    void writeInteger(const QString& name, int value) override;
    void writeString(const QString& name, const QString& value) override;
    void deleteValue(const QString& name) override;

private:
    void commit();
    // Another instance or the user may have changed the file: every read
    // looks at what is on disk now, not at this process's cached copy.
    void refresh() const;

    mutable QSettings m_settings;
};

} // namespace vz
