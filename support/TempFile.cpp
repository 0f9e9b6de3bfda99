#include "support/TempFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vz {

namespace {

// Names are random, so a clash means a crowded folder; a few tries are plenty
// (stale files are left behind by design, so the folder does fill up over time).
constexpr int MaxAttempts = 16;

} // namespace

QString createTempFileName(const QString& folder, const QString& prefix)
{
    int lastError = EEXIST;
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const quint32 unique = QRandomGenerator::system()->generate();
        const QString name = prefix + QString::number(unique, 16).toUpper() + QStringLiteral(".tmp");
        QString path = QDir(folder).absoluteFilePath(name);
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        lastError = errno;
        if (lastError != EEXIST) {
            break; // a missing folder or no rights: another name will not help
        }
    }
    throw std::system_error(lastError, std::generic_category());
}

QString createTempFileName()
{
    return createTempFileName(QDir::tempPath());
}

} // namespace vz
