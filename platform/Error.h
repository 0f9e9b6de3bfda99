#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace vz {

// Base of the program's own failures. what() holds UTF-8 text that is readable
// as it stands, so one catch can put any of them into a log or onto the screen.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    explicit Error(const std::string& message)
        : std::runtime_error(message)
    {
    }
    explicit Error(const char* message)
        : std::runtime_error(message)
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace vz
