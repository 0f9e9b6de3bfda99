#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vz::standin {

// How a stand-in program behaves on this start. Read from "standin.ini" beside
// the program (keys code, delayMs, exitCode, writeLog, socket), each key
// overridden by the environment variable <prefix>_CODE, <prefix>_DELAY_MS,
// <prefix>_EXIT_CODE, <prefix>_WRITE_LOG; the socket name by
// VAZAZEZADUZ_SOCKET. code "none" (or empty) sends no result message.
struct Behaviour {
    std::optional<int> code;
    int delayMs = 0;
    int exitCode = 0;
    bool writeLog = true;
    QString socketName;

    static Behaviour load(const QString& programFolder, const QString& environmentPrefix, int defaultCode);
};

// Sends the configured code (if any) as the given message; says on stderr what
// went wrong. True when the receiver handled it, or when there was nothing to send.
bool sendResult(const Behaviour& behaviour, int message);

// Full path of a new log file "<folder>/<baseName>_<yyyyMMdd_HHmmsszzz>.txt",
// the folder made when missing.
QString newLogFilePath(const QString& folder, const QString& baseName);

// Writes text in the Windows-1250 code page, as the programs on site do.
bool writeAnsiFile(const QString& path, const QString& text);

// What sets one stand-in apart from the other.
struct Program {
    QString environmentPrefix; // "VZ_STANDIN_DBUPDATER"
    QString logFolder; // beside the program: "Log" or "Logs"
    QString logBaseName; // "Zovarir"
    int resultMessage; // the message its result goes out as
    std::function<QString(const QStringList& arguments, const Behaviour& behaviour)> logText;
};

// The whole life of a stand-in: wait, write the log, send the result, end
// with the configured exit code.
int run(int argc, char** argv, const Program& program);

} // namespace vz::standin
