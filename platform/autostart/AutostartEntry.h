#pragma once

#include "platform/Error.h"

#include <QString>

namespace vz {

class AutostartError : public Error {
public:
    using Error::Error;
};

// The machine-wide entry that starts the program with the operating system
// (the Run key value on Windows). Writing or removing raises AutostartError
// with a text for the user, typically when the place needs administrator rights.
class AutostartEntry {
public:
    virtual ~AutostartEntry() = default;

    // `command` is a command line whose program path stands in double quotes
    // (a double quote inside it written as three), followed by the arguments.
    virtual void write(const QString& command) = 0;
    virtual bool exists() const = 0;
    virtual void remove() = 0;
    // After a successful write: what the user should know about where it went
    // (empty when it went where asked).
    virtual QString note() const { return {}; }
};

// The command that starts the program in resident mode: the path quoted, then " -m".
QString autostartCommand(const QString& programPath);

} // namespace vz
