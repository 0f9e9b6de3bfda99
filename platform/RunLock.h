#pragma once

#include "platform/UniqueFd.h"

#include <QString>

namespace vz {

// One update run per installation at a time: an exclusive lock on a file that
// every instance of the installation finds at the same place. The kernel
// drops it when the process ends, however it ends.
class RunLock {
public:
    explicit RunLock(QString lockFile);

    // The lock file of the installation whose program lives in `programFolder`:
    // in that folder, or, when it cannot be written there or the package
    // manager owns the program, in the folder for temporary files under a
    // name made from the program folder.
    static QString lockFileFor(const QString& programFolder);
    // The same, except that a packaged installation whose package laid the
    // machine-wide lock file (run.lock in the service's state folder) uses
    // that one, which the service and every desktop user can open.
    static QString sharedLockFileFor(const QString& programFolder);

    // True when this object holds the lock now (also when it already did).
    // False when another holder has it; `error` then stays empty, or says why
    // the lock file could not be opened.
    bool tryAcquire(QString* error = nullptr);
    void release();
    bool isHeld() const { return m_fd.valid(); }
    const QString& lockFile() const { return m_lockFile; }

private:
    QString m_lockFile;
    UniqueFd m_fd;
};

} // namespace vz
