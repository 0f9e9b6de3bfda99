#include "run/install/ArchiveExtractor.h"

#include "run/install/ArchiveLibrary.h"
#include "run/install/UnpackLeftovers.h"

#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"

#include "run/RunText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vz {

namespace {

// Large reads keep the system calls few; libarchive hands out decompressed
// data in blocks of its own size anyway.
constexpr size_t ReadBlockSize = 1 << 20;

// Absolute names are refused by our own check before libarchive sees them;
// the path handed to the writer is the folder joined with the checked name,
// so the process never has to change its working folder. The writer makes
// folders and links only; file data is written here, where every error counts.
constexpr int WriteFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

// As the kernel: more links than this on one path count as a loop.
constexpr int MaxLinksFollowed = 40;
// Bounds the work for one link target however its links are chained.
constexpr qsizetype MaxResolvedParts = 4096;
constexpr mode_t FolderMode = 0777; // less the umask, as the writer makes folders
constexpr int PartNameAttempts = 8;
// Files waiting to be placed at most; a kill leaves at most these behind
// under their hidden names.
constexpr size_t MaxBatchFiles = 1000;
constexpr qint64 MaxBatchBytes = 256LL << 20;
constexpr qint64 EarlyWriteBytes = 1 << 20;

const QString LinkOutside = QStringLiteral("veza van foldera");
const QString ThroughLinkText = QStringLiteral("upis kroz vezu");

struct WriterDeleter {
    void operator()(archive* writer) const { libarchive().write_free(writer); }
};
using Writer = std::unique_ptr<archive, WriterDeleter>;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString errorText(archive* handle, const QString& fallback)
{
    const char* text = libarchive().error_string(handle);
    return text && *text ? QString::fromUtf8(text) : fallback;
}

ArchiveError fileError(const QString& path, int error)
{
    return ArchiveError(QStringLiteral("Fajl %1 nije raspakovan: %2")
                            .arg(QuotedPath(path), SysErrorText(static_cast<unsigned>(error))));
}

QString entryText(const char* utf8, const char* raw)
{
    if (utf8) {
        return QString::fromUtf8(utf8);
    }
    return raw ? QFile::decodeName(raw) : QString();
}

// The stored names come from Windows as often as not, so "\" separates too.
QStringList nameParts(const QString& name)
{
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return unified.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool isAbsoluteName(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) {
        return true;
    }
    return name.size() >= 2 && name.at(0).isLetter() && name.at(1) == QLatin1Char(':');
}

// The name as a path below the folder, or the reason it is refused.
struct CheckedName {
    QStringList parts;
    QString refusal;
};

CheckedName checkName(const QString& name)
{
    if (isAbsoluteName(name)) {
        return {{}, QStringLiteral("apsolutna putanja")};
    }
    QStringList parts;
    for (const QString& part : nameParts(name)) {
        if (part == QLatin1String("..")) {
            return {{}, QStringLiteral("putanja sa '..'")};
        }
        if (part != QLatin1String(".")) {
            parts << part;
        }
    }
    return {parts, {}};
}

QString below(const QString& root, const QStringList& parts, qsizetype count)
{
    QString path = root;
    for (qsizetype i = 0; i < count; ++i) {
        path += QLatin1Char('/') + parts.at(i);
    }
    return path;
}

bool isInside(const QString& root, const QString& path)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// A ".." after a name would climb out of whatever that name turns out to be
// (a link made by an earlier entry, say), so ".." may only lead the target,
// and no further up than the link's own folder is deep.
bool linkTextStaysInside(const QStringList& linkParts, const QString& target)
{
    if (target.isEmpty() || isAbsoluteName(target)) {
        return false;
    }
    qsizetype depth = linkParts.size() - 1;
    bool named = false;
    for (const QString& part : nameParts(target)) {
        if (part == QLatin1String("..")) {
            if (named || --depth < 0) {
                return false;
            }
        } else if (part != QLatin1String(".")) {
            named = true;
        }
    }
    return true;
}

QString readLink(const QString& path)
{
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink(native(path).constData(), buffer, sizeof buffer);
    if (size <= 0 || static_cast<size_t>(size) >= sizeof buffer) {
        return {};
    }
    return QFile::decodeName(QByteArray(buffer, size));
}

// Where `relative` leads from `start` (a real folder), the links on disk
// followed as the system follows them; from the first missing part on, the
// rest is taken as written. Empty when that cannot be known: a loop, a
// ".." after a missing part or a file, an unreadable folder.
QString resolveOnDisk(const QString& start, const QString& relative)
{
    QString at = start;
    bool onDisk = true;
    QStringList pending = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int linksFollowed = 0;
    qsizetype budget = MaxResolvedParts;
    while (!pending.isEmpty()) {
        if (--budget < 0) {
            return {};
        }
        const QString part = pending.takeFirst();
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            if (!onDisk) {
                return {};
            }
            const qsizetype slash = at.lastIndexOf(QLatin1Char('/'));
            at = slash > 0 ? at.left(slash) : QStringLiteral("/");
            continue;
        }
        const QString next = at == QLatin1String("/") ? at + part : at + QLatin1Char('/') + part;
        if (!onDisk) {
            at = next;
            continue;
        }
        struct stat info { };
        if (::lstat(native(next).constData(), &info) != 0) {
            if (errno != ENOENT) {
                return {};
            }
            onDisk = false;
            at = next;
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            const QString target = readLink(next);
            if (++linksFollowed > MaxLinksFollowed || target.isEmpty()) {
                return {};
            }
            if (target.startsWith(QLatin1Char('/'))) {
                at = QStringLiteral("/");
            }
            pending = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
            continue;
        }
        at = next;
        onDisk = S_ISDIR(info.st_mode);
    }
    return at;
}

// The link at `linkParts` below the root (its folders real) must lead below
// the root as written and as resolved on disk now.
bool linkStaysInside(const QString& root, const QStringList& linkParts, const QString& target)
{
    if (!linkTextStaysInside(linkParts, target)) {
        return false;
    }
    const QString resolved = resolveOnDisk(below(root, linkParts, linkParts.size() - 1), target);
    return !resolved.isEmpty() && isInside(root, resolved);
}

// True when a folder on the way to the entry is a link (the next write would
// go through it, wherever it points).
bool passesThroughLink(const QString& root, const QStringList& parts)
{
    QString path = root;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        struct stat info { };
        if (::lstat(native(path).constData(), &info) != 0) {
            return false; // missing: real folders are made from here on
        }
        if (S_ISLNK(info.st_mode)) {
            return true;
        }
    }
    return false;
}

bool isRegularFile(const QString& path)
{
    struct stat info { };
    return ::lstat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folders of an entry, made real folders where missing (never a link).
void makeFolders(const QString& root, const QStringList& parts)
{
    for (qsizetype count = 1; count < parts.size(); ++count) {
        const QString path = below(root, parts, count);
        if (::mkdir(native(path).constData(), FolderMode) == 0) {
            continue;
        }
        int error = errno;
        struct stat info { };
        if (error == EEXIST) {
            if (::lstat(native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
                continue;
            }
            error = ENOTDIR;
        }
        throw ArchiveError(QStringLiteral("Folder %1 se ne može napraviti: %2")
                               .arg(QuotedPath(path), SysErrorText(static_cast<unsigned>(error))));
    }
}

template <typename PathOf>
void writeAll(int fd, const char* data, size_t size, const PathOf& pathOf)
{
    if (const int error = vz::writeAll(fd, data, size)) {
        throw fileError(pathOf(), error);
    }
}

// Zeros written out, never skipped: a hole would claim space the disk may not have.
template <typename PathOf>
void writeZeros(int fd, qint64 count, const PathOf& pathOf)
{
    static const std::vector<char> zeros(ReadBlockSize, 0);
    while (count > 0) {
        const auto size = static_cast<size_t>(std::min<qint64>(count, static_cast<qint64>(zeros.size())));
        writeAll(fd, zeros.data(), size, pathOf);
        count -= static_cast<qint64>(size);
    }
}

struct MadeLink {
    QString name;
    QStringList parts;
};

// The folders of file entries, opened below the root one part at a time and
// never through a link, kept open while the entries go on: a file is then
// made relative to its folder's descriptor, and neither the folders on the way
// nor the path are looked at again. Forgotten whenever the writer makes
// something (a folder or a link may then stand where a name was before).
class OpenFolders {
public:
    using Folder = std::shared_ptr<const UniqueFd>;

    explicit OpenFolders(const QString& root)
        : m_root(root)
        , m_rootFd(
              std::make_shared<const UniqueFd>(::open(native(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)))
    {
        if (!m_rootFd->valid()) {
            throw ArchiveError(QStringLiteral("Folder %1 se ne može otvoriti: %2")
                                   .arg(QuotedPath(m_root), SysErrorText(static_cast<unsigned>(errno))));
        }
    }

    void forget() { m_open.clear(); }

    // Whether the folder made of the first `depth` parts is open already.
    bool isOpen(const QStringList& parts, qsizetype depth) const
    {
        return depth <= 0 || m_open.contains(folderKey(parts, depth));
    }

    // The folder of the entry `parts`, made where missing; null when a link
    // stands on the way (the entry is refused).
    Folder folderOf(const QStringList& parts)
    {
        const qsizetype depth = parts.size() - 1;
        if (depth <= 0) {
            return m_rootFd;
        }
        QString key = folderKey(parts, depth);
        if (const auto found = m_open.constFind(key); found != m_open.cend()) {
            return *found;
        }
        if (m_open.size() >= MaxOpenFolders) {
            m_open.clear();
        }
        Folder at = m_rootFd;
        key.clear();
        for (qsizetype i = 0; i < depth; ++i) {
            if (i > 0) {
                key += QLatin1Char('/');
            }
            key += parts.at(i);
            if (const auto found = m_open.constFind(key); found != m_open.cend()) {
                at = *found;
                continue;
            }
            at = openFolder(at->get(), parts, i);
            if (!at) {
                return {};
            }
            m_open.insert(key, at);
        }
        return at;
    }

private:
    // Enough for a package's folders; the descriptors stay well below any limit.
    static constexpr qsizetype MaxOpenFolders = 64;

    static QString folderKey(const QStringList& parts, qsizetype depth)
    {
        QString key = parts.at(0);
        for (qsizetype i = 1; i < depth; ++i) {
            key += QLatin1Char('/') + parts.at(i);
        }
        return key;
    }

    Folder openFolder(int at, const QStringList& parts, qsizetype index)
    {
        const QByteArray name = native(parts.at(index));
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(at, name.constData(), flags);
        if (fd < 0 && errno == ENOENT && (::mkdirat(at, name.constData(), FolderMode) == 0 || errno == EEXIST)) {
            fd = ::openat(at, name.constData(), flags);
        }
        if (fd >= 0) {
            return std::make_shared<const UniqueFd>(fd);
        }
        int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            struct stat info { };
            if (::fstatat(at, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
                return {};
            }
            error = ENOTDIR;
        }
        throw ArchiveError(
            QStringLiteral("Folder %1 se ne može napraviti: %2")
                .arg(QuotedPath(below(m_root, parts, index + 1)), SysErrorText(static_cast<unsigned>(error))));
    }

    const QString m_root;
    const Folder m_rootFd;
    QHash<QString, Folder> m_open;
};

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
class Placer {
public:
    explicit Placer(QString root)
        : m_root(std::move(root))
        , m_thread([this] { run(); })
    {
    }
    ~Placer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Placer(const Placer&) = delete;
    Placer& operator=(const Placer&) = delete;

    // Waits while too many files are waiting; raises an earlier failure.
    void add(FinishedFile file)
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
        ++m_waitingNames[file.key];
        m_queue.push_back(std::move(file));
        if (m_queue.size() >= FlushFiles || m_queuedBytes >= FlushBytes) {
            m_changed.notify_all();
        }
    }

    // Whether a file still waits to take the name of one of the first
    // `depth` parts' folders.
    bool waitsOnTheWay(const QStringList& parts, qsizetype depth) const
    {
        const std::lock_guard lock(m_mutex);
        QString key;
        for (qsizetype i = 0; i < depth && !m_waitingNames.isEmpty(); ++i) {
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

    // Returns once every file handed over is placed; raises the failure.
    void placeAll()
    {
        std::unique_lock lock(m_mutex);
        m_draining = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_waitingFiles == 0; });
        m_draining = false;
        if (m_error != 0) {
            throw failure();
        }
    }

private:
    // Fewer and larger batches: each flush is a commit of the file system.
    static constexpr size_t FlushFiles = 256;
    static constexpr qint64 FlushBytes = 16LL << 20;

    ArchiveError failure() const { return fileError(below(m_root, m_failedParts, m_failedParts.size()), m_error); }

    void run()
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
            for (size_t i = placed; i < batch.size(); ++i) {
                ::unlinkat(batch[i].folder->get(), batch[i].part.constData(), 0);
            }
            lock.lock();
            if (error != 0 && m_error == 0) {
                m_error = error;
                m_failedParts = batch[std::min(placed, batch.size() - 1)].parts;
            }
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

    // How many were placed, and the error that stopped the rest.
    static std::pair<size_t, int> placeBatch(const std::vector<FinishedFile>& batch)
    {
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

class Extraction {
public:
    Extraction(archive* reader, archive* writer, QString root, QString archiveFile, const RefusedEntryHandler& refused)
        : m_reader(reader)
        , m_writer(writer)
        , m_root(std::move(root))
        , m_archiveFile(std::move(archiveFile))
        , m_refused(refused)
    {
    }

    int refusedCount() const { return m_refusedCount; }

    void extract(archive_entry* entry)
    {
        const QString name = entryText(libarchive().entry_pathname_utf8(entry), libarchive().entry_pathname(entry));
        const CheckedName checked = checkName(name);
        if (!checked.refusal.isEmpty()) {
            return refuse(name, checked.refusal);
        }
        if (checked.parts.isEmpty()) {
            return; // "./" and the like: the folder itself
        }

        const auto type = libarchive().entry_filetype(entry);
        const bool hardLink = libarchive().entry_hardlink(entry) != nullptr;
        if (type == AE_IFREG && !hardLink) {
            // A folder to open or make may have the name of a file still waiting.
            const qsizetype depth = checked.parts.size() - 1;
            if (!m_folders.isOpen(checked.parts, depth) && m_placer.waitsOnTheWay(checked.parts, depth)) {
                placeFinishedFiles();
            }
            OpenFolders::Folder folder = m_folders.folderOf(checked.parts);
            if (!folder) {
                return refuse(name, ThroughLinkText);
            }
            return writeFile(entry, std::move(folder), checked.parts);
        }

        // The writer and the checks below work by path on what is on disk.
        placeFinishedFiles();
        m_folders.forget();
        if (passesThroughLink(m_root, checked.parts)) {
            return refuse(name, ThroughLinkText);
        }
        if (type != AE_IFDIR && type != AE_IFLNK && !hardLink) {
            return refuse(name, QStringLiteral("nije fajl, folder ni veza"));
        }
        makeFolders(m_root, checked.parts);
        const QString path = below(m_root, checked.parts, checked.parts.size());

        if (type == AE_IFLNK && !hardLink) {
            const QString target = entryText(libarchive().entry_symlink_utf8(entry), libarchive().entry_symlink(entry));
            if (!linkStaysInside(m_root, checked.parts, target)) {
                return refuse(name, LinkOutside);
            }
            writeWithWriter(entry, path);
            m_links.append({name, checked.parts});
        } else if (hardLink) {
            const QString target
                = entryText(libarchive().entry_hardlink_utf8(entry), libarchive().entry_hardlink(entry));
            const CheckedName linkTarget = checkName(target);
            const QString targetPath = below(m_root, linkTarget.parts, linkTarget.parts.size());
            if (!linkTarget.refusal.isEmpty() || linkTarget.parts.isEmpty()
                || passesThroughLink(m_root, linkTarget.parts) || !isRegularFile(targetPath)) {
                return refuse(name, LinkOutside);
            }
            libarchive().entry_copy_hardlink(entry, native(targetPath).constData());
            // Data for a hard link would be written into the file it shares.
            libarchive().entry_set_size(entry, 0);
            writeWithWriter(entry, path);
        } else {
            writeWithWriter(entry, path);
        }
    }

    // Each file complete or not at all: the data goes to a hidden file beside
    // its place and is renamed over it only once on the disk. A failure never
    // replaces the file there; the complete files before it are placed.
    void placeFinishedFiles() { m_placer.placeAll(); }

    // A link checked when it was made can lead out once later entries are
    // there (a missing folder of its target made a link to a link on disk).
    void removeLinksLeadingOut()
    {
        bool removed = true;
        while (removed) {
            removed = false;
            for (const MadeLink& link : std::as_const(m_links)) {
                const QString path = below(m_root, link.parts, link.parts.size());
                struct stat info { };
                if (::lstat(native(path).constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
                    continue; // replaced by a later entry of the same name
                }
                if (linkStaysInside(m_root, link.parts, readLink(path))) {
                    continue;
                }
                if (::unlink(native(path).constData()) != 0) {
                    throw fileError(path, errno);
                }
                removed = true;
                refuse(link.name, LinkOutside);
            }
        }
    }

private:
    void refuse(const QString& name, const QString& reason)
    {
        ++m_refusedCount;
        if (m_refused) {
            m_refused(name, reason);
        }
    }

    // Folders and links: any warning of the writer is a failure too.
    void writeWithWriter(archive_entry* entry, const QString& path)
    {
        libarchive().entry_copy_pathname(entry, native(path).constData());
        if (libarchive().write_header(m_writer, entry) != ARCHIVE_OK
            || libarchive().write_finish_entry(m_writer) != ARCHIVE_OK) {
            throw ArchiveError(QStringLiteral("%1: %2").arg(QuotedPath(path), errorText(m_writer, QString())));
        }
    }

    void writeFile(archive_entry* entry, OpenFolders::Folder folder, const QStringList& parts)
    {
        const auto path = [&] { return below(m_root, parts, parts.size()); };
        const mode_t mode = libarchive().entry_perm(entry) & 0777;
        QByteArray part;
        int fd = -1;
        for (int attempt = 0; fd < 0 && attempt < PartNameAttempts; ++attempt) {
            part = ".~vz" + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".part";
            fd = ::openat(folder->get(), part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && errno != EEXIST) {
                break;
            }
        }
        if (fd < 0) {
            throw fileError(path(), errno);
        }
        UniqueFd file(fd);
        qint64 size = 0;
        try {
            size = copyData(file.get(), entry, path);
            setTimes(file.get(), entry);
            if (const int error = file.close()) {
                throw fileError(path(), error);
            }
        } catch (...) {
            ::unlinkat(folder->get(), part.constData(), 0);
            throw;
        }
        m_placer.add({std::move(folder), part, native(parts.last()), parts.join(QLatin1Char('/')), parts, size});
    }

    // The path is only worked out for a message.
    template <typename PathOf>
    qint64 copyData(int fd, archive_entry* entry, const PathOf& pathOf)
    {
        const qint64 size = libarchive().entry_size_is_set(entry) ? libarchive().entry_size(entry) : -1;
        qint64 written = 0;
        qint64 sentToDisk = 0;
        for (;;) {
            const void* block = nullptr;
            size_t count = 0;
            la_int64_t offset = 0;
            const int result = libarchive().read_data_block(m_reader, &block, &count, &offset);
            if (result == ARCHIVE_EOF) {
                break;
            }
            // A warning here is a wrong checksum: the data is not what was packed.
            if (result != ARCHIVE_OK) {
                throw ArchiveError(
                    QStringLiteral("%1: %2").arg(QuotedPath(pathOf()), errorText(m_reader, m_archiveFile)));
            }
            const auto end = static_cast<qint64>(offset) + static_cast<qint64>(count);
            if (offset < written || (size >= 0 && end > size)) {
                throw ArchiveError(QStringLiteral("Oštećena stavka %1 u arhivi %2")
                                       .arg(QuotedPath(pathOf()), QuotedPath(m_archiveFile)));
            }
            writeZeros(fd, offset - written, pathOf);
            writeAll(fd, static_cast<const char*>(block), count, pathOf);
            written = end;
            // Each MiB of a large file starts for the disk while the rest
            // unpacks, so the flush of the batch has less left to wait for.
            if (written - sentToDisk >= EarlyWriteBytes) {
                ::sync_file_range(fd, sentToDisk, written - sentToDisk, SYNC_FILE_RANGE_WRITE);
                sentToDisk = written;
            }
        }
        if (size >= 0 && written != size) {
            throw ArchiveError(QStringLiteral("Fajl %1 nije raspakovan: zapisano %2 od %3 bajtova")
                                   .arg(QuotedPath(pathOf()), QString::number(written), QString::number(size)));
        }
        return written;
    }

    // The stored times are kept where the file system allows; a file without them is still whole.
    static void setTimes(int fd, archive_entry* entry)
    {
        if (!libarchive().entry_mtime_is_set(entry)) {
            return;
        }
        struct timespec times[2] {};
        times[0].tv_nsec = UTIME_OMIT;
        if (libarchive().entry_atime_is_set(entry)) {
            times[0] = {libarchive().entry_atime(entry), libarchive().entry_atime_nsec(entry)};
        }
        times[1] = {libarchive().entry_mtime(entry), libarchive().entry_mtime_nsec(entry)};
        ::futimens(fd, times);
    }

    archive* m_reader;
    archive* m_writer;
    const QString m_root;
    const QString m_archiveFile;
    const RefusedEntryHandler& m_refused;
    OpenFolders m_folders {m_root};
    Placer m_placer {m_root};
    QList<MadeLink> m_links;
    int m_refusedCount = 0;
};

} // namespace

void ArchiveExtractor::ReaderDeleter::operator()(archive* reader) const
{
    libarchive().read_free(reader);
}

ArchiveExtractor::ArchiveExtractor(const QString& archiveFile, Format format)
    : m_archiveFile(archiveFile)
    , m_reader(libarchive().read_new())
{
    if (!m_reader) {
        throw ArchiveError(QStringLiteral("Nema memorije za čitanje arhive %1").arg(QuotedPath(archiveFile)));
    }
    if (format == Format::Zip) {
        libarchive().read_support_format_zip(m_reader.get());
        // Names without the Unicode flag are in the OEM code page of the machines that make the packages.
        libarchive().read_set_format_option(m_reader.get(), "zip", "hdrcharset", "CP852");
    } else {
        libarchive().read_support_format_7zip(m_reader.get());
    }
    if (libarchive().read_open_filename(m_reader.get(), QFile::encodeName(archiveFile).constData(), ReadBlockSize)
        != ARCHIVE_OK) {
        throw ArchiveError(
            errorText(m_reader.get(), QStringLiteral("Arhiva %1 se ne može otvoriti").arg(QuotedPath(archiveFile))));
    }
}

ArchiveExtractor::~ArchiveExtractor() = default;

void ArchiveExtractor::extractAll(const QString& targetFolder, const RefusedEntryHandler& refused)
{
    if (!QDir().mkpath(targetFolder)) {
        throw ArchiveError(QStringLiteral("Folder %1 se ne može napraviti").arg(QuotedPath(targetFolder)));
    }
    // A real path, so the checks for links only meet links made below it.
    const QString root = QFileInfo(targetFolder).canonicalFilePath();
    if (root.isEmpty()) {
        throw ArchiveError(QStringLiteral("Folder %1 ne postoji").arg(QuotedPath(targetFolder)));
    }

    const UnpackMark mark(root);
    const Writer writer(libarchive().write_disk_new());
    if (!writer) {
        throw ArchiveError(QStringLiteral("Nema memorije za raspakivanje"));
    }
    libarchive().write_disk_set_options(writer.get(), WriteFlags);

    archive* reader = m_reader.get();
    Extraction extraction(reader, writer.get(), root, m_archiveFile, refused);
    try {
        for (;;) {
            archive_entry* entry = nullptr;
            const int result = libarchive().read_next_header(reader, &entry);
            if (result == ARCHIVE_EOF) {
                break;
            }
            if (result < ARCHIVE_WARN) {
                throw ArchiveError(
                    errorText(reader, QStringLiteral("Oštećena arhiva %1").arg(QuotedPath(m_archiveFile))));
            }
            extraction.extract(entry);
        }
        // Before the writer sets the folders' times, which a rename would change.
        extraction.placeFinishedFiles();
        if (libarchive().write_close(writer.get()) != ARCHIVE_OK) {
            throw ArchiveError(errorText(writer.get(), root));
        }
    } catch (...) {
        // Also when broken off: the complete files are placed, and what was
        // made must not lead out.
        try {
            extraction.placeFinishedFiles();
        } catch (const ArchiveError&) {
            // The first failure is the one reported.
        }
        extraction.removeLinksLeadingOut();
        throw;
    }
    extraction.removeLinksLeadingOut();
    if (extraction.refusedCount() > 0) {
        throw ArchiveError(QStringLiteral("Arhiva %1 ima stavki van foldera za raspakivanje: %2")
                               .arg(QuotedPath(m_archiveFile), QString::number(extraction.refusedCount())));
    }
}

} // namespace vz
