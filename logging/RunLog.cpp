/*
 * Writes log lines to the file on the calling thread and passes grid changes through a queue to
 * the model. Three mutexes guard separate state: the file, the day and path used for pruning, and
 * the changes waiting for the grid; no method holds two of them at once. Lines reach the file only
 * between a successful open and close, while grid rows and the echo work without a file.
 */
#include "logging/RunLog.h"

#include "logging/RunLogRetention.h"
#include "platform/Clock.h"
#include "platform/ThreadPost.h"
#include "support/Win1250.h"

#include <QFileInfo>

namespace vz {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

} // namespace

RunLog::RunLog(const Clock& clock, RegionalSettings regionalSettings)
    : m_clock(clock)
    , m_regionalSettings(std::move(regionalSettings))
    , m_model(m_regionalSettings)
    , m_toGrid(&m_model)
{
}

QStringList RunLog::open(const QString& programFolder, const QString& commandLine)
{
    const QDateTime now = m_clock.now();
    RunLogFile::OpenResult result = RunLogFile::open(programFolder, now);
    bool opened = false;
    {
        // Held only for the handover: WriteLog and file() below take the same mutex, which cannot
        // be locked twice by one thread.
        const std::lock_guard lock(m_fileMutex);
        m_LogFS = std::move(result.file);
        opened = m_LogFS != nullptr;
    }
    if (opened) {
        writeStartupLine(commandLine);
        const QString path = file()->path();
        {
            const std::lock_guard lock(m_pruneMutex);
            // A valid day switches pruneOnNewDay on; until then it returns at once.
            m_prunedOn = now.date();
            m_currentPath = path;
        }
        RunLogRetention().prune(QFileInfo(path).absolutePath(), path, now);
    }
    return result.errors;
}

bool RunLog::isOpen() const
{
    const std::lock_guard lock(m_fileMutex);
    return m_LogFS != nullptr;
}

const RunLogFile* RunLog::file() const
{
    const std::lock_guard lock(m_fileMutex);
    // The lock covers only the read of the pointer, which is valid until close or another open
    // releases the file.
    return m_LogFS.get();
}

void RunLog::close()
{
    {
        const std::lock_guard lock(m_pruneMutex);
        // Lines written after the close no longer start a pruning.
        m_prunedOn = QDate();
    }
    const std::lock_guard lock(m_fileMutex);
    m_LogFS.reset();
}

void RunLog::pruneOnNewDay()
{
    const QDateTime now = m_clock.now();
    QString current;
    {
        const std::lock_guard lock(m_pruneMutex);
        if (!m_prunedOn.isValid() || m_prunedOn == now.date()) {
            return;
        }
        // The day is claimed under the lock, so when two threads write the first lines after
        // midnight only one of them prunes. The pruning itself runs unlocked and does not hold up
        // the other.
        m_prunedOn = now.date();
        current = m_currentPath;
    }
    RunLogRetention().prune(QFileInfo(current).absolutePath(), current, now);
}

void RunLog::WriteLog(const QByteArray& ansiLine)
{
    const std::lock_guard lock(m_fileMutex);
    if (m_LogFS) {
        m_LogFS->writeRaw(ansiLine);
    }
}

void RunLog::queueForGrid(std::optional<RunLogEntry> entry)
{
    {
        const std::lock_guard lock(m_gridMutex);
        m_forGrid.append(std::move(entry));
    }
    // Requested after the append, so the flush finds the change.
    m_toGrid([this] { flushToGrid(); });
}

void RunLog::flushToGrid()
{
    QList<std::optional<RunLogEntry>> changes;
    {
        const std::lock_guard lock(m_gridMutex);
        // Takes the whole batch and frees the lock before the model is touched. If one flush takes
        // two changes, the request for the second finds the list empty and does nothing.
        changes.swap(m_forGrid);
    }
    for (const std::optional<RunLogEntry>& change : std::as_const(changes)) {
        if (change) {
            m_model.addEntry(*change);
        } else {
            m_model.clear();
        }
    }
}

void RunLog::AddLogEntry(const QString& message, TLogKind kind)
{
    queueForGrid(RunLogEntry {m_clock.now(), kind, message});
    // A fresh stamp for the file line, as the grid's and the file's are taken apart.
    WriteLog(
        toAnsi(timeStamp() + QStringLiteral(" - ") + logKindWord(kind) + QStringLiteral("; ") + message + LineEnd));
    pruneOnNewDay();
    if (m_echo) {
        m_echo(kind, message);
    }
}

void RunLog::writeStartupLine(const QString& commandLine)
{
    // No pruneOnNewDay here, since open prunes by itself right after this line.
    WriteLog(toAnsi(timeStamp() + QStringLiteral(" - Startup params: ") + commandLine + LineEnd));
    if (m_echo) {
        m_echo(std::nullopt, QStringLiteral("Startup params: ") + commandLine);
    }
}

void RunLog::writeLine(const QString& text)
{
    WriteLog(toAnsi(timeStamp() + QStringLiteral(" - ") + text + LineEnd));
    pruneOnNewDay();
    if (m_echo) {
        m_echo(std::nullopt, text);
    }
}

void RunLog::clearGrid()
{
    // The clear travels in the same queue as the rows: entry A, clear, entry B leaves only B in
    // the grid.
    queueForGrid(std::nullopt);
}

QString RunLog::timeStamp() const
{
    return m_regionalSettings.formatDateTime(m_clock.now());
}

} // namespace vz
