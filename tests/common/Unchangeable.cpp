/*
 * Takes write access away through the mode bits and, for root, the inode's immutable flag, and
 * lifts both on destruction. Failure is kept in a flag and not thrown, so a test can ask active()
 * first.
 */
#include "common/Unchangeable.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz::test {

Unchangeable::Unchangeable(const QString& path)
    : m_path(path)
{
    m_active = ::chmod(QFile::encodeName(path).constData(), 0555) == 0;
    if (m_active && ::geteuid() == 0)
        m_immutable = m_active = setImmutable(true);
}

Unchangeable::~Unchangeable()
{
    // The attribute goes first, since the kernel refuses chmod on an immutable inode.
    if (m_immutable)
        setImmutable(false);
    ::chmod(QFile::encodeName(m_path).constData(), 0755);
}

bool Unchangeable::setImmutable(bool on) const
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace vz::test
