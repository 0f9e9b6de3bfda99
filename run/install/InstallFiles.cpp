#include "run/install/InstallFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vz::InstallFiles {

namespace {

constexpr size_t CopyBlockSize = 1 << 20;
constexpr mode_t DefaultProgramMode = 0755;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // The close of a written file can report the failure of a delayed write.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

int copyContent(int from, int to)
{
    std::vector<char> buffer(CopyBlockSize);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += put;
        }
    }
}

mode_t modeFor(const QString& modelFile)
{
    struct stat info {};
    if (!modelFile.isEmpty() && ::stat(native(modelFile).constData(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 0777;
    return DefaultProgramMode;
}

} // namespace

bool exists(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::lstat(native(path).constData(), &info) == 0;
}

int removeFile(const QString& path)
{
    if (path.isEmpty())
        return ENOENT;
    return ::unlink(native(path).constData()) == 0 ? 0 : errno;
}

int renameNoReplace(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return ENOENT;
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: the check and the rename are then two steps.
    if (exists(to))
        return EEXIST;
    return ::rename(native(from).constData(), native(to).constData()) == 0 ? 0 : errno;
}

int copyFileReplacing(const QString& source, const QString& target, const QString& modelFile)
{
    if (source.isEmpty() || target.isEmpty())
        return ENOENT;
    Fd from(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0)
        return errno;

    const QString part = QFileInfo(target).absolutePath() + QStringLiteral("/.~vz") +
                         QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".new");
    const QByteArray partName = native(part);
    Fd to(::open(partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (to.get() < 0)
        return errno;

    int error = copyContent(from.get(), to.get());
    if (error == 0 && ::fchmod(to.get(), modeFor(modelFile)) != 0)
        error = errno;
    if (error == 0 && ::fsync(to.get()) != 0)
        error = errno;
    const int closeError = to.close();
    if (error == 0)
        error = closeError;
    if (error == 0 && ::rename(partName.constData(), native(target).constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(partName.constData());
    return error;
}

QString sha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace vz::InstallFiles
