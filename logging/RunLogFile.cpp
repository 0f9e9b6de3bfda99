#include "logging/RunLogFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vz {

namespace {

QString folderError()
{
    return QStringLiteral("Nije uspelo kreiranje log direktorijuma.");
}

QString fileError(const QString& path)
{
    return QStringLiteral("Greška prilikom kreiranja log fajla: ") + QDir::toNativeSeparators(path);
}

// Closes the descriptor unless released; removes the file when asked to, so
// that a file we created but could not make ours does not stay behind.
class PendingFile {
public:
    PendingFile(int fd, QByteArray path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
    }
    ~PendingFile()
    {
        if (m_fd.valid() && m_remove) {
            ::unlink(m_path.constData());
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return m_fd.get(); }
    void removeOnClose() { m_remove = true; }
    UniqueFd release() { return std::move(m_fd); }

private:
    UniqueFd m_fd;
    QByteArray m_path;
    bool m_remove = false;
};

// Opens without truncating: a file another instance holds must keep its content.
int openNoTruncate(const QByteArray& path, bool& created)
{
    constexpr int flags = O_RDWR | O_APPEND | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
        fd = ::open(path.constData(), flags);
        if (fd >= 0) {
            created = false;
            return fd;
        }
        if (errno != ENOENT) { // removed between the two calls: try again
            return -1;
        }
    }
    return -1;
}

} // namespace

QString RunLogFile::fileNameFor(const QDateTime& now)
{
    return now.toString(QStringLiteral("dd.MM.yyyy_HH.mm.ss")) + QStringLiteral(".log");
}

QString RunLogFile::folderFor(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Log")) + QLatin1Char('/');
}

RunLogFile::OpenResult RunLogFile::open(const QString& programFolder, const QDateTime& now)
{
    const QString folder = folderFor(programFolder);
    const QString path = folder + fileNameFor(now);
    if (!QDir().mkpath(folder)) {
        // The file cannot be made in a missing folder either; both are reported, as at start-up.
        return {nullptr, {folderError(), fileError(path)}};
    }

    const QByteArray encodedPath = QFile::encodeName(path);
    bool created = false;
    const int fd = openNoTruncate(encodedPath, created);
    if (fd < 0) {
        return {nullptr, {fileError(path)}};
    }
    PendingFile pending(fd, encodedPath);
    // flock belongs to the open file description: a second open, even in this
    // process, is refused while this one lives; children do not inherit it (O_CLOEXEC).
    if (::flock(pending.fd(), LOCK_EX | LOCK_NB) != 0) {
        if (created && errno != EWOULDBLOCK) {
            pending.removeOnClose(); // nobody holds it: it is only our leftover
        }
        return {nullptr, {fileError(path)}};
    }
    // Only now that the file is ours may its old content go.
    if (!created && ::ftruncate(pending.fd(), 0) != 0) {
        return {nullptr, {fileError(path)}};
    }
    return {std::unique_ptr<RunLogFile>(new RunLogFile(pending.release(), path)), {}};
}

RunLogFile::RunLogFile(UniqueFd fd, QString path)
    : m_fd(std::move(fd))
    , m_path(std::move(path))
{
}

RunLogFile::~RunLogFile() = default;

void RunLogFile::writeRaw(const QByteArray& bytes) const
{
    // O_APPEND puts every write at the current end of the file.
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd.get(), data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        left -= written;
    }
}

} // namespace vz
