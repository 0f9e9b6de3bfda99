#include "logging/RunLog.h"

#include "logging/Win1250.h"
#include "platform/Clock.h"

namespace vz {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

} // namespace

RunLog::RunLog(const Clock& clock, RegionalSettings regionalSettings)
    : m_clock(clock)
    , m_regionalSettings(std::move(regionalSettings))
    , m_model(m_regionalSettings)
{
}

QStringList RunLog::open(const QString& programFolder, const QString& commandLine)
{
    RunLogFile::OpenResult result = RunLogFile::open(programFolder, m_clock.now());
    m_LogFS = std::move(result.file);
    if (m_LogFS) {
        writeStartupLine(commandLine);
    }
    return result.errors;
}

void RunLog::WriteLog(const QByteArray& ansiLine)
{
    if (m_LogFS) {
        m_LogFS->writeRaw(ansiLine);
    }
}

void RunLog::AddLogEntry(const QString& message, TLogKind kind)
{
    m_model.addEntry({m_clock.now(), kind, message});
    // A fresh stamp for the file line, as the grid's and the file's are taken apart.
    WriteLog(
        toAnsi(timeStamp() + QStringLiteral(" - ") + logKindWord(kind) + QStringLiteral("; ") + message + LineEnd));
    if (m_echo) {
        m_echo(kind, message);
    }
}

void RunLog::writeStartupLine(const QString& commandLine)
{
    WriteLog(toAnsi(timeStamp() + QStringLiteral(" - Startup params: ") + commandLine + LineEnd));
    if (m_echo) {
        m_echo(std::nullopt, QStringLiteral("Startup params: ") + commandLine);
    }
}

void RunLog::writeLine(const QString& text)
{
    WriteLog(toAnsi(timeStamp() + QStringLiteral(" - ") + text + LineEnd));
    if (m_echo) {
        m_echo(std::nullopt, text);
    }
}

void RunLog::clearGrid()
{
    m_model.clear();
}

QString RunLog::timeStamp() const
{
    return m_regionalSettings.formatDateTime(m_clock.now());
}

} // namespace vz
