#include "run/install/ArchiveExtractor.h"

#include "run/install/ArchiveLibrary.h"
#include "run/install/ArchivePathCheck.h"
#include "run/install/FilePlacer.h"
#include "run/install/OpenFolders.h"
#include "run/install/UnpackLeftovers.h"

#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"

#include "run/RunText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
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
// hard links only; folders, links and file data are made here, relative to
// opened folders, where every error counts.
constexpr int WriteFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

constexpr int PartNameAttempts = 8;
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

QString entryText(const char* utf8, const char* raw)
{
    if (utf8) {
        return QString::fromUtf8(utf8);
    }
    return raw ? QFile::decodeName(raw) : QString();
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

template <typename PathOf>
void writeAll(int fd, const char* data, size_t size, const PathOf& pathOf)
{
    if (const int error = vz::writeAll(fd, data, size)) {
        throw fileNotUnpacked(pathOf(), error);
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

// The stored times, or none when the entry has no modification time.
bool storedTimes(archive_entry* entry, struct timespec (&times)[2])
{
    if (!libarchive().entry_mtime_is_set(entry)) {
        return false;
    }
    times[0] = {0, UTIME_OMIT};
    if (libarchive().entry_atime_is_set(entry)) {
        times[0] = {libarchive().entry_atime(entry), libarchive().entry_atime_nsec(entry)};
    }
    times[1] = {libarchive().entry_mtime(entry), libarchive().entry_mtime_nsec(entry)};
    return true;
}

struct MadeLink {
    QString name;
    QStringList parts;
};

// A folder entry's times, set once the files in it are placed (each rename changes them).
struct FolderTimes {
    QStringList parts;
    struct timespec times[2];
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
        const CheckedName checked = checkEntryName(name);
        if (!checked.refusal.isEmpty()) {
            return refuse(name, checked.refusal);
        }
        const QStringList& parts = checked.parts;
        if (parts.isEmpty()) {
            return; // "./" and the like: the folder itself
        }

        const auto type = libarchive().entry_filetype(entry);
        if (libarchive().entry_hardlink(entry) != nullptr) {
            return makeHardLink(entry, name, parts);
        }
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
            return refuse(name, QStringLiteral("nije fajl, folder ni veza"));
        }
        const qsizetype depth = type == AE_IFDIR ? parts.size() : parts.size() - 1;
        const mode_t mode
            = type == AE_IFDIR ? ((libarchive().entry_perm(entry) & 0777) | 0700) & 0775 : OpenFolders::FolderMode;
        OpenFolders::Folder folder = folderOf(parts, depth, mode, type == AE_IFDIR);
        if (!folder) {
            return refuse(name, ThroughLinkText);
        }
        if (type == AE_IFREG) {
            return writeFile(entry, std::move(folder), parts);
        }
        if (type == AE_IFDIR) {
            FolderTimes times {parts, {}};
            if (storedTimes(entry, times.times)) {
                m_folderTimes.append(times);
            }
            return;
        }
        const QString target = entryText(libarchive().entry_symlink_utf8(entry), libarchive().entry_symlink(entry));
        if (!m_check.linkStaysInside(parts, target)) {
            return refuse(name, LinkOutside);
        }
        makeLink(entry, *folder, parts, target);
        m_links.append({name, parts});
    }

    // Each file complete or not at all: the data goes to a hidden file beside
    // its place and is renamed over it only once on the disk. A failure never
    // replaces the file there; the complete files before it are placed.
    void placeFinishedFiles() { m_placer.placeAll(); }

    // After the files are placed: the folders' own times.
    void setFolderTimes()
    {
        for (const FolderTimes& folder : std::as_const(m_folderTimes)) {
            if (const OpenFolders::Folder opened = m_folders.open(folder.parts, folder.parts.size())) {
                ::futimens(opened->get(), folder.times);
            }
        }
    }

    // A link checked when it was made can lead out once later entries are
    // there (a missing folder of its target made a link to a link on disk).
    // Looked at afresh: the disk as it is now, not as the entries left it.
    void removeLinksLeadingOut()
    {
        ArchivePathCheck check(m_root);
        bool removed = true;
        while (removed) {
            removed = false;
            for (const MadeLink& link : std::as_const(m_links)) {
                const QString path = pathBelow(m_root, link.parts, link.parts.size());
                struct stat info { };
                if (::lstat(native(path).constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
                    continue; // replaced by a later entry of the same name
                }
                if (check.linkStaysInside(link.parts, readLink(path))) {
                    continue;
                }
                if (::unlink(native(path).constData()) != 0) {
                    throw fileNotUnpacked(path, errno);
                }
                check.forget(link.parts);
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

    // The folder of the first `depth` parts; a folder to open or make may
    // have the name of a file still waiting, which is placed first.
    OpenFolders::Folder folderOf(
        const QStringList& parts, qsizetype depth, mode_t mode = OpenFolders::FolderMode, bool replaceFile = false)
    {
        const qsizetype open = m_folders.openDepth(parts, depth);
        if (open < depth && m_placer.waitsOnTheWay(parts, open, depth)) {
            placeFinishedFiles();
        }
        OpenFolders::Folder folder = m_folders.open(parts, depth, mode, replaceFile);
        if (folder) {
            m_check.madeFolders(parts, depth);
        }
        return folder;
    }

    // Over whatever has the name (a file, a link, an empty folder), as
    // unpacking tools do; a file still waiting for the name is placed first.
    void makeLink(archive_entry* entry, const UniqueFd& folder, const QStringList& parts, const QString& target)
    {
        if (m_placer.waitsOnTheWay(parts, parts.size() - 1, parts.size())) {
            placeFinishedFiles();
        }
        const QByteArray name = native(parts.last());
        const QByteArray text = native(target);
        if (::symlinkat(text.constData(), folder.get(), name.constData()) != 0) {
            struct stat info { };
            const bool folderThere = errno == EEXIST
                && ::fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
            if (errno != EEXIST || ::unlinkat(folder.get(), name.constData(), folderThere ? AT_REMOVEDIR : 0) != 0
                || ::symlinkat(text.constData(), folder.get(), name.constData()) != 0) {
                throw fileNotUnpacked(pathBelow(m_root, parts, parts.size()), errno);
            }
            // What was known of the name, and the folders opened through it, no longer hold.
            m_check.forget(parts);
            m_folders.forget();
        }
        struct timespec times[2] {};
        if (storedTimes(entry, times)) {
            ::utimensat(folder.get(), name.constData(), times, AT_SYMLINK_NOFOLLOW);
        }
        m_check.madeLink(parts, target);
    }

    // The writer works by path on what is on disk: everything waiting goes first.
    void makeHardLink(archive_entry* entry, const QString& name, const QStringList& parts)
    {
        placeFinishedFiles();
        m_folders.forget();
        const QString target = entryText(libarchive().entry_hardlink_utf8(entry), libarchive().entry_hardlink(entry));
        const CheckedName linkTarget = checkEntryName(target);
        const QString targetPath = pathBelow(m_root, linkTarget.parts, linkTarget.parts.size());
        if (!folderOf(parts, parts.size() - 1)) {
            return refuse(name, ThroughLinkText);
        }
        if (!linkTarget.refusal.isEmpty() || linkTarget.parts.isEmpty() || passesThroughLink(m_root, linkTarget.parts)
            || !isRegularFile(targetPath)) {
            return refuse(name, LinkOutside);
        }
        const QString path = pathBelow(m_root, parts, parts.size());
        libarchive().entry_copy_hardlink(entry, native(targetPath).constData());
        // Data for a hard link would be written into the file it shares.
        libarchive().entry_set_size(entry, 0);
        libarchive().entry_copy_pathname(entry, native(path).constData());
        // Any warning of the writer is a failure too.
        if (libarchive().write_header(m_writer, entry) != ARCHIVE_OK
            || libarchive().write_finish_entry(m_writer) != ARCHIVE_OK) {
            throw ArchiveError(QStringLiteral("%1: %2").arg(quotedPath(path), errorText(m_writer, QString())));
        }
        // A link that had the name is gone.
        m_check.forget(parts);
    }

    void writeFile(archive_entry* entry, OpenFolders::Folder folder, const QStringList& parts)
    {
        const auto path = [&] { return pathBelow(m_root, parts, parts.size()); };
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
            throw fileNotUnpacked(path(), errno);
        }
        UniqueFd file(fd);
        qint64 size = 0;
        try {
            size = copyData(file.get(), entry, path);
            setTimes(file.get(), entry);
            if (const int error = file.close()) {
                throw fileNotUnpacked(path(), error);
            }
        } catch (...) {
            ::unlinkat(folder->get(), part.constData(), 0);
            throw;
        }
        // Renamed over a link, the file ends what was known of it.
        m_check.forget(parts);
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
                    QStringLiteral("%1: %2").arg(quotedPath(pathOf()), errorText(m_reader, m_archiveFile)));
            }
            const auto end = static_cast<qint64>(offset) + static_cast<qint64>(count);
            if (offset < written || (size >= 0 && end > size)) {
                throw ArchiveError(QStringLiteral("Oštećena stavka %1 u arhivi %2")
                                       .arg(quotedPath(pathOf()), quotedPath(m_archiveFile)));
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
                                   .arg(quotedPath(pathOf()), QString::number(written), QString::number(size)));
        }
        return written;
    }

    // The stored times are kept where the file system allows; a file without them is still whole.
    static void setTimes(int fd, archive_entry* entry)
    {
        struct timespec times[2] {};
        if (storedTimes(entry, times)) {
            ::futimens(fd, times);
        }
    }

    archive* m_reader;
    archive* m_writer;
    const QString m_root;
    const QString m_archiveFile;
    const RefusedEntryHandler& m_refused;
    OpenFolders m_folders {m_root};
    ArchivePathCheck m_check {m_root};
    FilePlacer m_placer {m_root};
    QList<MadeLink> m_links;
    QList<FolderTimes> m_folderTimes;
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
        throw ArchiveError(QStringLiteral("Nema memorije za čitanje arhive %1").arg(quotedPath(archiveFile)));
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
            errorText(m_reader.get(), QStringLiteral("Arhiva %1 se ne može otvoriti").arg(quotedPath(archiveFile))));
    }
}

ArchiveExtractor::~ArchiveExtractor() = default;

void ArchiveExtractor::extractAll(const QString& targetFolder, const RefusedEntryHandler& refused)
{
    if (!QDir().mkpath(targetFolder)) {
        throw ArchiveError(QStringLiteral("Folder %1 se ne može napraviti").arg(quotedPath(targetFolder)));
    }
    // A real path, so the checks for links only meet links made below it.
    const QString root = QFileInfo(targetFolder).canonicalFilePath();
    if (root.isEmpty()) {
        throw ArchiveError(QStringLiteral("Folder %1 ne postoji").arg(quotedPath(targetFolder)));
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
                    errorText(reader, QStringLiteral("Oštećena arhiva %1").arg(quotedPath(m_archiveFile))));
            }
            extraction.extract(entry);
        }
        // Before the folders' times are set, which a rename would change.
        extraction.placeFinishedFiles();
        extraction.setFolderTimes();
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
                               .arg(quotedPath(m_archiveFile), QString::number(extraction.refusedCount())));
    }
}

} // namespace vz
