#include "platform/fileinfo/FileInfo.h"

#include "platform/fileinfo/ElfPackageNoteReader.h"
#include "platform/fileinfo/PeVersionReader.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace vz {

namespace {

// Only used when the file cannot be mapped; a version resource lies well within this.
constexpr qint64 MaxReadSize = 256LL * 1024 * 1024;

std::optional<FileVersionWords> versionOfImage(QByteArrayView image)
{
    if (image.startsWith(QByteArrayView("MZ"))) {
        return readPeFileVersion(image);
    }
    if (image.startsWith(QByteArrayView("\177ELF"))) {
        return readElfPackageVersion(image);
    }
    return std::nullopt;
}

} // namespace

FileVersionWords readFileVersion(const QString& path)
{
    // Regular files only: a device or a pipe could be endless.
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const qint64 size = file.size();
    if (size <= 0) {
        return {};
    }
    // The mapping is released when file is destroyed.
    if (const uchar* mapped = file.map(0, size)) {
        return versionOfImage(QByteArrayView(mapped, size)).value_or(FileVersionWords {});
    }
    if (size > MaxReadSize) {
        return {};
    }
    const QByteArray content = file.read(size);
    return versionOfImage(content).value_or(FileVersionWords {});
}

LastWriteTime lastWriteTimeUtc(const QString& path)
{
    if (path.isEmpty()) {
        return {};
    }
#ifdef Q_OS_UNIX
    // stat itself: QFileInfo takes a modification time of exactly 0 for "unknown".
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return {};
    }
    if (S_ISDIR(status.st_mode)) {
        return {LastWriteTime::Kind::Folder, {}};
    }
    const qint64 msecs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
#else
    const QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    if (info.isDir()) {
        return {LastWriteTime::Kind::Folder, {}};
    }
    const qint64 msecs = info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
#endif
    return {LastWriteTime::Kind::File, QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC)};
}

} // namespace vz
