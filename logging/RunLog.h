#pragma once

#include "logging/RunLogFile.h"
#include "logging/RunLogModel.h"
#include "logging/TLogKind.h"
#include "platform/ThreadPost.h"
#include "support/RegionalSettings.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vz {

class Clock;

// The run log of the main window: the file LogFS and the rows of asgLog,
// written together by AddLogEntry. Written from the window's thread and from
// the run's: a line goes into the file on the caller's thread, one after the
// other; a row is handed to the grid's thread, in the order of the calls.
class RunLog {
public:
    RunLog(const Clock& clock, RegionalSettings regionalSettings);
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Start-up: creates the folder "Log" in `programFolder` (or in the folder
    // ProgramInfo::logParentFolder gives) and the file, and writes
    // the start-up line. Returns the error messages to show, in order (empty
    // on success); after a failure the file stays closed and file writes are skipped.
    QStringList open(const QString& programFolder, const QString& commandLine);
    bool isOpen() const;
    const RunLogFile* file() const;
    // The main window releases LogFS when it closes.
    void close();

    // Raw line, already in the ANSI code page; nothing is added.
    void WriteLog(const QByteArray& ansiLine);
    // Grid row plus the file line "<stamp> - <word>; <message>\r\n".
    void AddLogEntry(const QString& message, TLogKind kind);
    // "<stamp> - Startup params: <command line>\r\n"
    void writeStartupLine(const QString& commandLine);
    // "<stamp> - <text>\r\n", the form of the lines written without a grid row.
    void writeLine(const QString& text);
    // Header and one empty row remain; the file keeps everything.
    void clearGrid();

    // Told every entry (with its kind) and every line written without one,
    // as text, after it went to the file; the service sends them to the journal.
    using Echo = std::function<void(std::optional<TLogKind> kind, const QString& text)>;
    void setEcho(Echo echo) { m_echo = std::move(echo); }

    // The locale time stamp of this moment.
    QString timeStamp() const;

    RunLogModel& model() { return m_model; }
    const RunLogModel& model() const { return m_model; }

private:
    // Rows and clears in the order of the calls, whichever thread made them:
    // on the grid's thread the queue is emptied at once, from any other a
    // request to empty it is queued there.
    void queueForGrid(std::optional<RunLogEntry> entry);
    void flushToGrid();
    // A resident instance runs for weeks: the folder is pruned again at the
    // first line written on a new day, by the rules of the start.
    void pruneOnNewDay();

    const Clock& m_clock;
    const RegionalSettings m_regionalSettings;
    mutable std::mutex m_fileMutex;
    std::unique_ptr<RunLogFile> m_LogFS;
    std::mutex m_pruneMutex;
    QDate m_prunedOn; // invalid while no file is open
    QString m_currentPath;
    std::mutex m_gridMutex;
    QList<std::optional<RunLogEntry>> m_forGrid; // nothing: clear the grid
    RunLogModel m_model;
    Echo m_echo;
    ThreadPost m_toGrid;
};

} // namespace vz
