#pragma once

#include "support/LocalProgInfo.h"

#include <QStringList>

namespace vz {

class RunLock;
class RunLog;
class ConfigDatabase;
struct RegionalSettings;

// Finishes what an installation killed halfway left behind. Replacements are
// made so that a module's name always holds a whole file, so rolling back is
// enough: hidden new files and half-made backups beside the modules go, and a
// module whose file is missing while its backup is there (left so by older
// versions of the installation) gets the backup back. Unpacked files are
// placed whole as well; the hidden parts of a killed unpacking go.
class InstallRecovery {
public:
    explicit InstallRecovery(RunLog& log);

    // True when a module file was restored (the inventory is then out of date).
    // Hidden parts a killed unpacking left below a package folder go too.
    // Run it only while holding the run lock: an installation in progress
    // looks just like a killed one.
    bool recover(const QStringList& moduleFiles, const QStringList& packageFolders = {});

    // At start: recovers the modules of the CONFIG database when no other
    // instance holds the run lock, and reloads `inventory` when a file came back.
    static void atStart(ConfigDatabase& dm, const RegionalSettings& regional, RunLog& log, RunLock& lock,
        TLocalProgInfoList& inventory);

private:
    // False (and logged) when it could not go.
    bool removeLeftover(const QString& leftover);
    void clearUnpacking(const QString& folder);

    RunLog& m_log;
};

} // namespace vz
