/*
 * Picks the most recently modified file with a given extension from one folder. The names are
 * sorted before the scan, so a tie on modification time is settled by name and not by the order
 * the file system returns.
 */
#include "logging/viewers/FindNewestFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace vz {

namespace {

// Local time in steps of two seconds.
qint64 twoSecondStep(const QDateTime& modified)
{
    // Dropping the odd second puts 10:00:04 and 10:00:05 in the same step, while 10:00:06 starts
    // the next.
    const QDateTime local = modified.toLocalTime();
    const qint64 seconds = local.date().toJulianDay() * 86400 + local.time().msecsSinceStartOfDay() / 1000;
    return seconds / 2;
}

// The case-sensitive tie-break matters because std::sort does not keep the order of names it takes
// as equal.
bool listedBefore(const QString& a, const QString& b)
{
    const int ignoringCase = a.compare(b, Qt::CaseInsensitive);
    return ignoringCase != 0 ? ignoringCase < 0 : a.compare(b, Qt::CaseSensitive) < 0;
}

} // namespace

QString FindNewestFile(const QString& extension, const QString& folder)
{
    // An empty path would make QDir use the working directory.
    if (extension.trimmed().isEmpty() || folder.isEmpty()) {
        return {};
    }
    const QDir dir(folder);
    if (!dir.exists()) {
        return {};
    }
    const QString suffix = QLatin1Char('.') + extension;
    // Without QDir::Hidden and QDir::System, dot files and special files stay out.
    QStringList names = dir.entryList(QDir::Files, QDir::NoSort);
    std::sort(names.begin(), names.end(), listedBefore);

    QString newest;
    std::optional<qint64> newestStep;
    for (const QString& name : std::as_const(names)) {
        if (!name.endsWith(suffix, Qt::CaseInsensitive)) {
            continue;
        }
        const QFileInfo info(dir.filePath(name));
        // The file may have vanished since the listing.
        if (!info.isFile()) {
            continue;
        }
        const qint64 step = twoSecondStep(info.lastModified());
        if (!newestStep || step > *newestStep) {
            newestStep = step;
            newest = name;
        }
    }
    return newest;
}

} // namespace vz
