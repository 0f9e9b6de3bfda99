/*
 * Moves finished files from their hidden names to their real ones on a second thread. add() queues
 * a file, run() takes the whole queue as one batch, and placeBatch() flushes and renames it. One
 * mutex guards the queue, counters and error, and one condition variable wakes both the callers
 * and the worker. The first error is kept and raised from add() or placeAll(). Destruction removes
 * files still queued, so placeAll() has to come first if they are to stay.
 */
#include "run/install/FilePlacer.h"

#include "run/RunText.h"
#include "run/install/ArchivePathCheck.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vz {

namespace {

// Files waiting to be placed at most; a kill leaves at most these behind
// under their hidden names.
constexpr size_t MaxBatchFiles = 1000;
// Tested before a file is added, so a large one still gets in: with 200 MiB waiting, a file of 100
// MiB is taken and the next caller waits.
constexpr qint64 MaxBatchBytes = 256LL << 20;

} // namespace

ArchiveError fileNotUnpacked(const QString& path, int error)
{
    return ArchiveError(QStringLiteral("Fajl %1 nije raspakovan: %2")
                            .arg(quotedPath(path), SysErrorText(static_cast<unsigned>(error))));
}

FilePlacer::FilePlacer(QString root)
    : m_root(std::move(root))
    , m_thread([this] { run(); })
{
}

FilePlacer::~FilePlacer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void FilePlacer::add(FinishedFile file)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(
        lock, [&] { return m_error != 0 || (m_waitingFiles < MaxBatchFiles && m_waitingBytes < MaxBatchBytes); });
    if (m_error != 0) {
        ::unlinkat(file.folder->get(), file.part.constData(), 0);
        throw failure();
    }
    ++m_waitingFiles;
    m_waitingBytes += file.size;
    m_queuedBytes += file.size;
    // Counted, since an archive may hold the same name twice: placing the first must not hide that
    // the second still waits.
    ++m_waitingNames[file.key];
    m_queue.push_back(std::move(file));
    if (m_queue.size() >= FlushFiles || m_queuedBytes >= FlushBytes) {
        m_changed.notify_all();
    }
}

bool FilePlacer::waitsOnTheWay(const QStringList& parts, qsizetype from, qsizetype depth) const
{
    const std::lock_guard lock(m_mutex);
    if (m_waitingNames.isEmpty()) {
        return false;
    }
    // For parts a, b, c with `from` 1 and `depth` 3 the key starts as "a", and "a/b" and "a/b/c"
    // are looked up.
    QString key = pathBelow(QString(), parts, from).mid(1);
    for (qsizetype i = from; i < depth; ++i) {
        if (i > 0) {
            key += QLatin1Char('/');
        }
        key += parts.at(i);
        if (m_waitingNames.contains(key)) {
            return true;
        }
    }
    return false;
}

void FilePlacer::placeAll()
{
    std::unique_lock lock(m_mutex);
    // Lets the worker take a batch below the flush limits; without it a last handful of files
    // would wait forever.
    m_draining = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_waitingFiles == 0; });
    m_draining = false;
    if (m_error != 0) {
        throw failure();
    }
}

ArchiveError FilePlacer::failure() const
{
    return fileNotUnpacked(pathBelow(m_root, m_failedParts, m_failedParts.size()), m_error);
}

void FilePlacer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] {
            return m_stopping
                || (!m_queue.empty()
                    && (m_draining || m_error != 0 || m_queue.size() >= FlushFiles || m_queuedBytes >= FlushBytes));
        });
        if (m_queue.empty()) {
            return; // stopping
        }
        std::vector<FinishedFile> batch;
        batch.swap(m_queue);
        m_queuedBytes = 0;
        const bool place = m_error == 0 && !m_stopping;
        lock.unlock();
        const auto [placed, error] = place ? placeBatch(batch) : std::pair<size_t, int>(0, 0);
        // If the rename at index 120 of 300 fails, 0 to 119 stay and 120 to 299 are removed. After
        // an earlier error or when stopping, `placed` is 0 and the whole batch goes.
        for (size_t i = placed; i < batch.size(); ++i) {
            ::unlinkat(batch[i].folder->get(), batch[i].part.constData(), 0);
        }
        lock.lock();
        if (error != 0 && m_error == 0) {
            m_error = error;
            m_failedParts = batch[std::min(placed, batch.size() - 1)].parts;
        }
        // Counted down only after the renames, so waitsOnTheWay() and placeAll() also cover the
        // batch in work.
        for (const FinishedFile& file : batch) {
            --m_waitingFiles;
            m_waitingBytes -= file.size;
            if (const auto found = m_waitingNames.find(file.key); found != m_waitingNames.end() && --*found == 0) {
                m_waitingNames.erase(found);
            }
        }
        m_changed.notify_all();
    }
}

std::pair<size_t, int> FilePlacer::placeBatch(const std::vector<FinishedFile>& batch)
{
    // The content must be on disk before the rename, or a crash could leave a real name on an
    // incomplete file.
    if (::syncfs(batch.front().folder->get()) != 0) {
        return {0, errno};
    }
    for (size_t placed = 0; placed < batch.size(); ++placed) {
        const FinishedFile& file = batch[placed];
        if (::renameat(file.folder->get(), file.part.constData(), file.folder->get(), file.name.constData()) != 0) {
            return {placed, errno};
        }
    }
    return {batch.size(), 0};
}

} // namespace vz
