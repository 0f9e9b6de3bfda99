#pragma once

#include "platform/UniqueFd.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <sys/types.h>
#include <vector>

namespace vz {

// The folders of entries, opened below the root one part at a time and never
// through a link, kept open for the next entries: a file is then made
// relative to its folder's descriptor, and neither the folders on the way nor
// the path are looked at again. The folders of the last entry are held, so
// entries in archive order open each folder once however deep it is; of a
// deep path only every few folders keep their descriptor, the rest are opened
// again from the nearest one when needed.
class OpenFolders {
public:
    using Folder = std::shared_ptr<const UniqueFd>;

    // Less the umask, as folders are made by unpacking tools.
    static constexpr mode_t FolderMode = 0777;

    explicit OpenFolders(const QString& root);

    // How many of the first `depth` parts are open already.
    qsizetype openDepth(const QStringList& parts, qsizetype depth) const;

    // The folder of the first `depth` parts, made where missing (the last
    // with `lastMode`); null when a link stands on the way. A folder entry
    // (`replaceFile`) takes the place of a file of its name, as unpacking
    // tools do. Raises ArchiveError when a folder cannot be made or opened.
    Folder open(const QStringList& parts, qsizetype depth, mode_t lastMode = FolderMode, bool replaceFile = false);

    // After a name on the way may have been replaced.
    void forget() { m_path.clear(); }

private:
    struct Level {
        QString name;
        Folder folder; // null where only the name is kept
    };

    Folder openFolder(int at, const QStringList& parts, qsizetype index, mode_t mode, bool replaceFile) const;

    const QString m_root;
    const Folder m_rootFd;
    std::vector<Level> m_path;
};

} // namespace vz
