#pragma once

#include "platform/Error.h"

#include "config/LoadedSettings.h"

#include <QString>

namespace vz {

// A -D or -C value that is not a whole number.
class CommandLineError : public Error {
public:
    CommandLineError(QChar switchLetter, QString value);
    QChar switchLetter() const { return m_switch; }
    const QString& value() const { return m_value; }
    QString userMessage() const;

private:
    QChar m_switch;
    QString m_value;
};

// The argument text: the command line without the program path.
QString buildArgumentText(const QString& commandLine);

// Sets SleepTimeout, CheckType, UpdFileLocation and StayRezident from the
// switches. Throws CommandLineError at the first bad number; the switches
// before it have taken effect.
void ParseCommandLine(const QString& arguments, LoadedSettings& state);

} // namespace vz
