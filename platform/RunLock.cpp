#include "platform/RunLock.h"

#include "platform/MachineState.h"
#include "platform/ProgramPlacement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace vz {

namespace {

const QString LockName = QStringLiteral(".vazazezaduz.lock");

} // namespace

RunLock::RunLock(QString lockFile)
    : m_lockFile(std::move(lockFile))
{
}

QString RunLock::lockFileFor(const QString& programFolder)
{
    QString beside = QDir(programFolder).filePath(LockName);
    // Nothing of ours goes into a folder the package manager keeps, even when root could write there.
    if (!ProgramPlacement::isPackageManaged(programFolder)
        && (QFileInfo::exists(beside) || QFileInfo(programFolder).isWritable())) {
        return beside;
    }
    const QByteArray key
        = QCryptographicHash::hash(QFile::encodeName(QDir(programFolder).absolutePath()), QCryptographicHash::Sha256)
              .toHex()
              .left(16);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("vazazezaduz-%1.lock").arg(QString::fromLatin1(key)));
}

QString RunLock::sharedLockFileFor(const QString& programFolder)
{
    if (ProgramPlacement::isPackageManaged(programFolder)) {
        QString machineWide = QDir(machineStateFolder()).filePath(QStringLiteral("run.lock"));
        if (QFileInfo(machineWide).isFile()) {
            return machineWide;
        }
    }
    return lockFileFor(programFolder);
}

bool RunLock::tryAcquire(QString* error)
{
    if (isHeld()) {
        return true;
    }
    const QByteArray name = QFile::encodeName(m_lockFile);
    // Read access is enough for the lock, so an instance of another user can
    // take it too; the file is never written and never followed through a link.
    UniqueFd fd(::open(name.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        if (error) {
            *error = QStringLiteral("Ne mogu da otvorim fajl za zaključavanje %1: %2")
                         .arg(m_lockFile, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return false;
    }
    ::fchmod(fd.get(), 0644); // only the creator can, and only the creator needs to
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (error) {
            *error = errno == EWOULDBLOCK ? QString()
                                          : QStringLiteral("Ne mogu da zaključam fajl %1: %2")
                                                .arg(m_lockFile, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return false;
    }
    m_fd = std::move(fd);
    return true;
}

void RunLock::release()
{
    m_fd.reset();
}

} // namespace vz
