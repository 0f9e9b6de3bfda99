#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vz::updateserver {

class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command line of the update server.
struct ServerOptions {
    QString root; // folder served with GET
    int port = 0; // 0: chosen by the system
    QString reportsFile; // empty: reports are answered but not kept
    QString readyFile; // empty: none written
    QString accessLogFile; // empty: none written
    int forwardReportsPort = 0; // reports also passed on to 127.0.0.1:<port>, as nginx passes them to the fleet service

    // Arguments without the program name. Throws OptionError with a readable message.
    static ServerOptions parse(const QStringList& arguments);
    static const char* usage();
};

} // namespace vz::updateserver
