#include "run/install/UnpackLeftovers.h"

#include "platform/UniqueFd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

// The parts' names: the extraction's hidden prefix and suffix.
const QString PartPattern = QStringLiteral(".~vz*.part");
// Hidden like the parts, so whatever looks for leftovers sees it too.
const QString MarkName = QStringLiteral(".~vz-raspakivanje");

QByteArray markPath(const QString& folder)
{
    return QFile::encodeName(QDir(folder).filePath(MarkName));
}

} // namespace

UnpackMark::UnpackMark(const QString& folder)
    : m_path(markPath(folder))
{
    // Not through a link of that name, which a package could have left.
    m_made = UniqueFd(::open(m_path.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)).valid();
}

UnpackMark::~UnpackMark()
{
    if (m_made) {
        ::unlink(m_path.constData());
    }
}

std::optional<QStringList> unpackLeftoverParts(const QString& folder)
{
    struct stat info { };
    if (folder.isEmpty() || ::lstat(markPath(folder).constData(), &info) != 0) {
        return std::nullopt;
    }
    QStringList found;
    QDirIterator parts(folder, {PartPattern}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (parts.hasNext()) {
        found << parts.next();
    }
    return found;
}

void removeUnpackMark(const QString& folder)
{
    ::unlink(markPath(folder).constData());
}

} // namespace vz
