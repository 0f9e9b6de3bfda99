#pragma once

#include <QDateTime>
#include <QString>

namespace vz {

// Keeps the run log folder bounded: a resident instance writes a file per start
// and a line at every check, which would otherwise fill the disk over the years.
// Only files named as run logs are considered; the current one and any another
// instance still holds are never removed.
class RunLogRetention {
public:
    static constexpr int DefaultMaxAgeDays = 180;
    static constexpr qint64 DefaultMaxTotalBytes = qint64 {64} << 20;

    RunLogRetention(int maxAgeDays = DefaultMaxAgeDays, qint64 maxTotalBytes = DefaultMaxTotalBytes);

    // Removes the files older than the age bound, then the oldest ones while
    // the folder's run logs together exceed the size bound; returns how many went.
    int prune(const QString& folder, const QString& currentPath, const QDateTime& now) const;

private:
    int m_maxAgeDays;
    qint64 m_maxTotalBytes;
};

} // namespace vz
