/*
 * Cleans up at program start after an installation that was killed. atStart() takes the run lock,
 * reads the module files and package folders from the configuration and hands them to recover().
 * That clears the package folders first, then removes hidden files beside each module and brings
 * back a missing module from its backup. A file that cannot be removed or restored is logged and
 * the rest goes on. The inventory is read again only when a module came back.
 */
#include "run/install/InstallRecovery.h"

#include "config/Inventory.h"
#include "logging/RunLog.h"
#include "platform/RunLock.h"
#include "run/RunText.h"
#include "run/install/ArchiveFuncs.h"
#include "run/install/InstallFiles.h"
#include "run/install/Installer.h"
#include "run/install/UnpackLeftovers.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <exception>

namespace vz {

InstallRecovery::InstallRecovery(RunLog& log)
    : m_log(log)
{
}

// removeFile() gives 0 on success, so a non-zero value is the errno to log. The result lets
// clearUnpacking() count what went and recover() log only what is really gone.
bool InstallRecovery::removeLeftover(const QString& leftover)
{
    if (const int error = InstallFiles::removeFile(leftover)) {
        m_log.AddLogEntry(QStringLiteral("Greška u brisanju nedovršenog fajla %1. %2")
                              .arg(quotedPath(leftover), SysErrorText(static_cast<unsigned>(error))),
            TLogKind::lkError);
        return false;
    }
    return true;
}

void InstallRecovery::clearUnpacking(const QString& folder)
{
    // No value means there is nothing to do here, and nothing is logged. An empty list is
    // different: 0 removed equals 0 found, so the mark is removed as well.
    const std::optional<QStringList> parts = unpackLeftoverParts(folder);
    if (!parts) {
        return;
    }
    int removed = 0;
    for (const QString& part : *parts) {
        removed += removeLeftover(part) ? 1 : 0;
    }
    // A batch can be a thousand files: one line for them all.
    m_log.AddLogEntry(QStringLiteral("Obrisano %1 nedovršenih fajlova prekinutog raspakivanja u folderu %2")
                          .arg(QString::number(removed), quotedPath(folder)),
        TLogKind::lkInfo);
    // Kept while a part is left, so that the next start tries again.
    if (removed == parts->size()) {
        removeUnpackMark(folder);
    }
}

bool InstallRecovery::recover(const QStringList& moduleFiles, const QStringList& packageFolders)
{
    for (const QString& folder : packageFolders) {
        clearUnpacking(folder);
    }
    bool restored = false;
    QSet<QString> folders;
    for (const QString& file : moduleFiles) {
        const QString folder = QFileInfo(file).absolutePath();
        // Several modules often share a folder; its leftovers are listed and removed once, at the
        // first module found there.
        if (!folders.contains(folder)) {
            folders.insert(folder);
            for (const QString& leftover : InstallFiles::leftoverTemporaries(folder)) {
                if (removeLeftover(leftover)) {
                    m_log.AddLogEntry(
                        QStringLiteral("Obrisan nedovršen fajl prekinutog ažuriranja %1").arg(quotedPath(leftover)),
                        TLogKind::lkInfo);
                }
            }
        }
        const QString backup = Installer::backupName(file);
        // A backup is used only when nothing at all has the module's name. An existing file is
        // left as it is, even if its backup is newer.
        if (InstallFiles::exists(file) || !InstallFiles::exists(backup)) {
            continue;
        }
        if (const int error = InstallFiles::restoreFromBackup(file, backup)) {
            m_log.AddLogEntry(
                QStringLiteral("Fajl %1 nedostaje i ne može se vratiti iz rezervne kopije %2. %3")
                    .arg(quotedPath(file), quotedPath(backup), SysErrorText(static_cast<unsigned>(error))),
                TLogKind::lkError);
            continue;
        }
        m_log.AddLogEntry(QStringLiteral("Fajl %1 je nedostajao posle prekinutog ažuriranja; vraćen je iz rezervne "
                                         "kopije %2")
                              .arg(quotedPath(file), quotedPath(backup)),
            TLogKind::lkError);
        // Set only after a successful restore; a failed one has left the loop above, so it does
        // not cause a reload by itself.
        restored = true;
    }
    return restored;
}

void InstallRecovery::atStart(
    ConfigDatabase& dm, const RegionalSettings& regional, RunLog& log, RunLock& lock, TLocalProgInfoList& inventory)
{
    if (!lock.tryAcquire()) {
        return; // another instance is installing: what it leaves is its own
    }
    // Releases the lock on every way out from here, also when reading the database throws.
    const auto release = qScopeGuard([&lock] { lock.release(); });
    try {
        Inventory modules(dm, regional);
        if (InstallRecovery(log).recover(modules.programModuleFiles(), modules.packageFolders())) {
            // The list was read while the module's file was still missing, so its entries are
            // dropped and loaded anew.
            inventory.clear();
            QString ignored; // said once already, when the parameters were loaded
            modules.LoadLocalProgInfo(inventory, ignored);
        }
    } catch (const std::exception& error) {
        log.AddLogEntry(QStringLiteral("Provera prekinutog ažuriranja nije uspela: %1")
                            .arg(JoinLines(QString::fromUtf8(error.what()))),
            TLogKind::lkError);
    }
}

} // namespace vz
