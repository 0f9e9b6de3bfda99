#pragma once

#include "platform/Error.h"

#include <QString>

namespace vz {

class SettingsError : public Error {
public:
    using Error::Error;
};

// The program's per-user key (the registry key on Windows). Reads never fail:
// a missing or unreadable value gives the default. Writes raise SettingsError
// when the store cannot be written.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual int readInteger(const QString& name, int defaultValue) const = 0;
    bool readBool(const QString& name, bool defaultValue) const { return readInteger(name, defaultValue ? 1 : 0) != 0; }
    virtual bool valueExists(const QString& name) const = 0;
    virtual QString readString(const QString& name, const QString& defaultValue) const = 0;

    virtual void writeInteger(const QString& name, int value) = 0;
    void writeBool(const QString& name, bool value) { writeInteger(name, value ? 1 : 0); }
    virtual void writeString(const QString& name, const QString& value) = 0;
    virtual void deleteValue(const QString& name) = 0;
};

} // namespace vz
