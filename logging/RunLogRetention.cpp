/*
 * Deletes old run logs from a folder, oldest first, until the rest meet both the age and the size
 * bound. prune() picks the candidates by name, sorts them by modification time and hands each to
 * removeIfUnheld(), which deletes a file only after taking its lock.
 */
#include "logging/RunLogRetention.h"

#include "platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vz {

namespace {

struct LogFile {
    QString path;
    QDateTime modified;
    qint64 size = 0;
};

bool isRunLogName(const QString& name)
{
    // Accepts the shape that RunLogFile::fileNameFor() gives, such as 05.03.2024_14.07.09.log.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4}_\\d{2}\\.\\d{2}\\.\\d{2}\\.log$"));
    return pattern.match(name).hasMatch();
}

// A running instance holds its file locked; such a file is never taken from it.
// The lock is held until the file is gone, so no instance can take it up meanwhile.
bool removeIfUnheld(const QString& path)
{
    // This is the same flock that RunLogFile::open() takes, so a held file fails at once with
    // LOCK_NB instead of waiting.
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

} // namespace

RunLogRetention::RunLogRetention(int maxAgeDays, qint64 maxTotalBytes)
    : m_maxAgeDays(maxAgeDays)
    , m_maxTotalBytes(maxTotalBytes)
{
}

int RunLogRetention::prune(const QString& folder, const QString& currentPath, const QDateTime& now) const
{
    std::vector<LogFile> files;
    const QString current = QFileInfo(currentPath).absoluteFilePath();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (isRunLogName(entry.fileName()) && entry.absoluteFilePath() != current) {
            files.push_back({entry.absoluteFilePath(), entry.lastModified(), entry.size()});
        }
    }
    // Oldest first: the order in which files go.
    std::sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) { return a.modified < b.modified; });

    // The current log counts towards the size bound although it is never a candidate.
    qint64 total = QFileInfo(current).size();
    for (const LogFile& file : files) {
        total += file.size;
    }
    const QDateTime oldest = now.addDays(-m_maxAgeDays);
    int removed = 0;
    for (const LogFile& file : files) {
        const bool tooOld = file.modified < oldest;
        // Later files are newer still, so none of them can be too old either and the loop may end.
        // With a 64 MB bound, a 10 MB current log and recent files of 30, 20 and 10 MB, the total
        // of 70 drops to 40 after the first removal.
        if (!tooOld && total <= m_maxTotalBytes) {
            break;
        }
        if (removeIfUnheld(file.path)) {
            total -= file.size;
            ++removed;
        }
    }
    return removed;
}

} // namespace vz
