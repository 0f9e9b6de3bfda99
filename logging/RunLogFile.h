#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace vz {

// The run log file (LogFS): one file per program start in the folder "Log"
// beside the program, held open and locked for the life of the object so that
// a second instance cannot take it over.
class RunLogFile {
public:
    struct OpenResult {
        std::unique_ptr<RunLogFile> file; // null when opening failed
        QStringList errors; // the messages to show, in order; empty on success
    };

    // Creates programFolder/Log (with parents) and the file named after now
    // (local time), replacing an unlocked file of that name.
    static OpenResult open(const QString& programFolder, const QDateTime& now);

    // "dd.MM.yyyy_HH.mm.ss.log"
    static QString fileNameFor(const QDateTime& now);
    static QString folderFor(const QString& programFolder);

    ~RunLogFile();
    RunLogFile(const RunLogFile&) = delete;
    RunLogFile& operator=(const RunLogFile&) = delete;

    // WriteLog: appends the bytes unchanged with one write; failures are ignored.
    void writeRaw(const QByteArray& bytes) const;

    const QString& path() const { return m_path; }

private:
    RunLogFile(UniqueFd fd, QString path);

    UniqueFd m_fd;
    QString m_path;
};

} // namespace vz
