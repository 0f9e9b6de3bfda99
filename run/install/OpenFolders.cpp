#include "run/install/OpenFolders.h"

#include "run/RunText.h"
#include "run/install/ArchiveFuncs.h"
#include "run/install/ArchivePathCheck.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vz {

namespace {

// The folders of a deep path that keep a descriptor: the first few, then one
// in so many, so a folder is opened again from at most that many above it
// and the descriptors stay well below any limit.
constexpr qsizetype HeldLevels = 16;

bool keepsDescriptor(qsizetype level)
{
    return level < HeldLevels || level % HeldLevels == HeldLevels - 1;
}

} // namespace

OpenFolders::OpenFolders(const QString& root)
    : m_root(root)
    , m_rootFd(std::make_shared<const UniqueFd>(
          ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)))
{
    if (!m_rootFd->valid()) {
        throw ArchiveError(QStringLiteral("Folder %1 se ne može otvoriti: %2")
                               .arg(quotedPath(m_root), SysErrorText(static_cast<unsigned>(errno))));
    }
}

qsizetype OpenFolders::openDepth(const QStringList& parts, qsizetype depth) const
{
    const qsizetype most = std::min(depth, static_cast<qsizetype>(m_path.size()));
    qsizetype same = 0;
    while (same < most && m_path[static_cast<size_t>(same)].name == parts.at(same)) {
        ++same;
    }
    return same;
}

OpenFolders::Folder OpenFolders::open(const QStringList& parts, qsizetype depth, mode_t lastMode, bool replaceFile)
{
    if (depth <= 0) {
        return m_rootFd;
    }
    const qsizetype same = openDepth(parts, depth);
    m_path.resize(static_cast<size_t>(same));
    // The nearest folder still open; those below it are opened again.
    qsizetype from = same;
    while (from > 0 && !m_path[static_cast<size_t>(from - 1)].folder) {
        --from;
    }
    Folder at = from > 0 ? m_path[static_cast<size_t>(from - 1)].folder : m_rootFd;
    for (qsizetype i = from; i < depth; ++i) {
        const bool last = i + 1 == depth;
        Folder next = openFolder(at->get(), parts, i, last ? lastMode : FolderMode, last && replaceFile);
        if (!next) {
            m_path.resize(static_cast<size_t>(std::min(i, same)));
            return {};
        }
        if (i < same) {
            m_path[static_cast<size_t>(i)].folder = next;
        } else {
            m_path.push_back({parts.at(i), next});
        }
        // The one above lets go of its descriptor unless it is one of those kept.
        if (i > 0 && !keepsDescriptor(i - 1)) {
            m_path[static_cast<size_t>(i - 1)].folder.reset();
        }
        at = std::move(next);
    }
    return at;
}

OpenFolders::Folder OpenFolders::openFolder(
    int at, const QStringList& parts, qsizetype index, mode_t mode, bool replaceFile) const
{
    const QByteArray name = QFile::encodeName(parts.at(index));
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(at, name.constData(), flags);
    if (fd < 0 && errno == ENOENT && (::mkdirat(at, name.constData(), mode) == 0 || errno == EEXIST)) {
        fd = ::openat(at, name.constData(), flags);
    }
    struct stat info { };
    if (fd < 0 && errno == ENOTDIR && replaceFile && ::fstatat(at, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(info.st_mode) && ::unlinkat(at, name.constData(), 0) == 0
        && (::mkdirat(at, name.constData(), mode) == 0 || errno == EEXIST)) {
        fd = ::openat(at, name.constData(), flags);
    }
    if (fd >= 0) {
        return std::make_shared<const UniqueFd>(fd);
    }
    int error = errno;
    if (error == ELOOP || error == ENOTDIR) {
        if (::fstatat(at, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
            return {};
        }
        error = ENOTDIR;
    }
    throw ArchiveError(
        QStringLiteral("Folder %1 se ne može napraviti: %2")
            .arg(quotedPath(pathBelow(m_root, parts, index + 1)), SysErrorText(static_cast<unsigned>(error))));
}

} // namespace vz
