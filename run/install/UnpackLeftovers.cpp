#include "run/install/UnpackLeftovers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

// The parts' names: the extraction's hidden prefix and suffix.
const QString PartPattern = QStringLiteral(".~vz*.part");

QByteArray markPath(const QString& folder)
{
    return QFile::encodeName(QDir(folder).filePath(UnpackMark::fileName()));
}

} // namespace

UnpackMark::UnpackMark(const QString& folder)
    : m_path(markPath(folder))
{
    // Not through a link of that name, which a package could have left.
    const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        m_made = true;
    }
}

UnpackMark::~UnpackMark()
{
    if (m_made) {
        ::unlink(m_path.constData());
    }
}

QString UnpackMark::fileName()
{
    return QStringLiteral(".~vz-raspakivanje");
}

std::optional<UnpackLeftovers> ClearUnpackLeftovers(const QString& folder)
{
    const QByteArray mark = markPath(folder);
    struct stat info { };
    if (folder.isEmpty() || ::lstat(mark.constData(), &info) != 0) {
        return std::nullopt;
    }
    UnpackLeftovers result;
    QDirIterator parts(folder, {PartPattern}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (parts.hasNext()) {
        const QString part = parts.next();
        if (::unlink(QFile::encodeName(part).constData()) == 0) {
            ++result.removed;
        } else {
            result.failed.append({part, errno});
        }
    }
    if (result.failed.isEmpty()) {
        ::unlink(mark.constData());
    }
    return result;
}

} // namespace vz
