#pragma once

#include "run/install/ArchiveFuncs.h"
#include "run/install/OpenFolders.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vz {

// "Fajl <path> nije raspakovan: <the system's error>".
ArchiveError fileNotUnpacked(const QString& path, int error);

// A complete file under its hidden name, waiting for the others of its batch.
struct FinishedFile {
    OpenFolders::Folder folder;
    QByteArray part;
    QByteArray name;
    QString key; // the parts joined, to find it while it waits
    QStringList parts;
    qint64 size = 0;
};

// Puts finished files in their places on a thread of its own while the next
// entries unpack: a batch at a time, one flush of the file system for the
// batch (a flush per file would cost more than the unpacking), then the
// renames in the order the files came. The flush may also wait for data other
// programs left unwritten; here that no longer holds up the unpacking. After
// a failure nothing more is placed and every file still waiting is removed.
class FilePlacer {
public:
    explicit FilePlacer(QString root);
    ~FilePlacer();
    FilePlacer(const FilePlacer&) = delete;
    FilePlacer& operator=(const FilePlacer&) = delete;

    // Waits while too many files are waiting; raises an earlier failure.
    void add(FinishedFile file);

    // Whether a file still waits to take the name of one of the folders
    // made of parts `from` to `depth` (the ones before are folders already).
    bool waitsOnTheWay(const QStringList& parts, qsizetype from, qsizetype depth) const;

    // Returns once every file handed over is placed; raises the failure.
    void placeAll();

private:
    // Fewer and larger batches: each flush is a commit of the file system.
    static constexpr size_t FlushFiles = 256;
    static constexpr qint64 FlushBytes = 16LL << 20;

    ArchiveError failure() const;
    void run();
    // How many were placed, and the error that stopped the rest.
    static std::pair<size_t, int> placeBatch(const std::vector<FinishedFile>& batch);

    const QString m_root;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FinishedFile> m_queue;
    qint64 m_queuedBytes = 0;
    size_t m_waitingFiles = 0; // queued and in the batch being placed
    qint64 m_waitingBytes = 0;
    QHash<QString, int> m_waitingNames;
    bool m_draining = false;
    bool m_stopping = false;
    int m_error = 0;
    QStringList m_failedParts;
    std::thread m_thread; // last: starts once the rest is there
};

} // namespace vz
