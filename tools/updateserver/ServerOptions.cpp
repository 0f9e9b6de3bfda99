/*
 * Reads the update server's arguments as name and value pairs, left to right, and throws
 * OptionError at the first one it cannot use. Required options are checked after the loop, so
 * their order is free. A repeated option overwrites the earlier value.
 */
#include "tools/updateserver/ServerOptions.h"

namespace vz::updateserver {

namespace {

int parsePort(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // Empty text, words and numbers too large for an int leave ok false, so they end in the same
    // error as 70000.
    if (!ok || port < 0 || port > 65535) {
        throw OptionError("--port needs a number from 0 to 65535, not \"" + text.toStdString() + "\"");
    }
    return port;
}

} // namespace

ServerOptions ServerOptions::parse(const QStringList& arguments)
{
    ServerOptions options;
    bool portGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        // Runs before the name is looked at, so a lone last argument fails here whether its name
        // is known or not.
        if (i + 1 >= arguments.size()) {
            throw OptionError("unknown option or missing value: " + name.toStdString());
        }
        // Steps onto the value; the loop's own increment then reaches the next name. The value may
        // look like an option: "--root --port 80" makes "--port" the root and fails on "80".
        const QString& value = arguments[++i];
        if (name == QLatin1String("--root")) {
            options.root = value;
        } else if (name == QLatin1String("--port")) {
            options.port = parsePort(value);
            portGiven = true;
        } else if (name == QLatin1String("--reports")) {
            options.reportsFile = value;
        } else if (name == QLatin1String("--ready-file")) {
            options.readyFile = value;
        } else if (name == QLatin1String("--access-log")) {
            options.accessLogFile = value;
        } else if (name == QLatin1String("--forward-reports")) {
            options.forwardReportsPort = parsePort(value);
        } else {
            throw OptionError("unknown option: " + name.toStdString());
        }
    }
    if (options.root.isEmpty()) {
        throw OptionError("--root is required");
    }
    // 0 is both a valid port and the field's default, so the value alone cannot tell whether the
    // option was given.
    if (!portGiven) {
        throw OptionError("--port is required (0 lets the system choose)");
    }
    return options;
}

const char* ServerOptions::usage()
{
    return "usage: vazazezaduz-update-server --root <folder> --port <n> [--reports <file>] [--ready-file <file>]\n"
           "                                 [--access-log <file>]\n"
           "Serves the folder on 127.0.0.1 and answers the web log script /logs/writelogfile.php with \"1\".\n"
           "  --port 0        the system chooses the port\n"
           "  --reports       one line per report: txt, TAB, mid, TAB, ok or bad-mid\n"
           "  --ready-file    receives the port once the server listens\n"
           "  --forward-reports <port>  passes each report on to 127.0.0.1:<port> and answers with its answer\n"
           "  --access-log    one line per request: method, blank, path, blank, status\n";
}

} // namespace vz::updateserver
