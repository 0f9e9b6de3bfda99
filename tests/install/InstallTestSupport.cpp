/*
 * Builds archives, patches and a small mounted disk for the install tests, and turns what a run
 * logged or downloaded into strings to compare. The ZIP and 7z writers both convert name and
 * content pairs to typed items and pass them to one libarchive routine, which tests can also call
 * directly for links and special files. Patch making is independent of that and uses zstd with the
 * older file as a prefix. Failures to create an archive or compress a patch throw, while a failed
 * mount is kept as an error text for the test to query.
 */
#include "InstallTestSupport.h"

#include "common/TestHelpers.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <archive.h>
#include <archive_entry.h>
#include <zstd.h>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz::test {

namespace {

// The stored name alone decides the kind: "a/" becomes a folder, "a/b.txt" a file. Links and
// special files therefore have to be given as items.
QList<ArchiveItem> items(const ArchiveContent& entries)
{
    QList<ArchiveItem> result;
    for (const auto& [name, content] : entries)
        result << ArchiveItem {name, content, name.endsWith(QLatin1Char('/')) ? ItemKind::Folder : ItemKind::File};
    return result;
}

unsigned fileType(ItemKind kind)
{
    switch (kind) {
    case ItemKind::File:
        return AE_IFREG;
    case ItemKind::Folder:
        return AE_IFDIR;
    case ItemKind::Link:
        return AE_IFLNK;
    case ItemKind::Fifo:
        return AE_IFIFO;
    case ItemKind::Device:
        return AE_IFCHR;
    }
    // Reached only by a value outside the enumerators, which then counts as a regular file.
    return AE_IFREG;
}

} // namespace

ArchiveItem linkItem(const QString& name, const QByteArray& target)
{
    return {name, target, ItemKind::Link};
}

void writeArchive(const QString& path, const QList<ArchiveItem>& items, bool sevenZip)
{
    archive* writer = archive_write_new();
    if (sevenZip)
        archive_write_set_format_7zip(writer);
    else
        archive_write_set_format_zip(writer);
    // The writer is a plain C handle, so it must be freed by hand before the throw.
    if (archive_write_open_filename(writer, QFile::encodeName(path).constData()) != ARCHIVE_OK) {
        archive_write_free(writer);
        throw std::runtime_error("cannot create the archive");
    }
    for (const ArchiveItem& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, item.name.toUtf8().constData());
        archive_entry_set_filetype(entry, fileType(item.kind));
        archive_entry_set_perm(entry, item.kind == ItemKind::Folder ? 0755 : 0644);
        // A fixed time keeps the stored timestamps independent of when the test runs.
        archive_entry_set_mtime(entry, 1709900000, 0);
        const bool withData = item.kind == ItemKind::File;
        if (item.kind == ItemKind::Link)
            archive_entry_set_symlink_utf8(entry, item.content.constData());
        // Only files carry data. A link's target travels in the entry's header, so its size is 0
        // like a folder's.
        archive_entry_set_size(entry, withData ? item.content.size() : 0);
        // An entry whose header is refused gets no data, and the loop goes on with the next one.
        if (archive_write_header(writer, entry) == ARCHIVE_OK && withData)
            archive_write_data(writer, item.content.constData(), static_cast<size_t>(item.content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

void writeZip(const QString& path, const ArchiveContent& entries)
{
    writeArchive(path, items(entries), false);
}

void write7z(const QString& path, const ArchiveContent& entries)
{
    writeArchive(path, items(entries), true);
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    // Filled in 32-bit words: a size of 4096 takes 1024 of them.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray changedInPlaces(const QByteArray& base, int count, qsizetype runBytes)
{
    QByteArray changed = base;
    for (int i = 0; i < count; ++i) {
        // Each run starts in the middle of its equal share: 1000 bytes with a count of 4 gives
        // offsets 125, 375, 625 and 875. A count of 0 never reaches the division and returns the
        // base unchanged.
        const qsizetype at = (base.size() / count) * i + base.size() / (2 * count);
        changed.replace(at, runBytes, randomBytes(runBytes));
    }
    return changed;
}

QByteArray makePatch(const QByteArray& older, const QByteArray& newer, bool declareSize)
{
    const std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    int windowLog = 10;
    // Ends at the first power of two above the larger file, so the window can reach back over the
    // old content: 3 MiB gives 22, a window of 4 MiB.
    while ((qint64(1) << windowLog) <= std::max(older.size(), newer.size()))
        ++windowLog;
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_enableLongDistanceMatching, 1);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, declareSize ? 1 : 0);
    // The prefix is referenced, not copied, and holds for the next frame only, so the old content
    // must stay alive until the compression below is done.
    ZSTD_CCtx_refPrefix(context.get(), older.constData(), size_t(older.size()));
    QByteArray patch(qsizetype(ZSTD_compressBound(size_t(newer.size()))), Qt::Uninitialized);
    const size_t size
        = ZSTD_compress2(context.get(), patch.data(), size_t(patch.size()), newer.constData(), size_t(newer.size()));
    if (ZSTD_isError(size))
        throw std::runtime_error(ZSTD_getErrorName(size));
    patch.truncate(qsizetype(size));
    return patch;
}

SmallFileSystem::SmallFileSystem(const QString& folder, qint64 bytes)
    : m_folder(folder)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    m_mounted
        = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        == 0;
    if (!m_mounted)
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}

SmallFileSystem::~SmallFileSystem()
{
    // Only a mount made by this object is undone. Detaching lazily works even while files in it
    // are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

QString runLogFileText(const RunLog& log)
{
    QStringDecoder decoder("windows-1250");
    return decoder.decode(readAll(log.file()->path()));
}

QStringList runLogEntries(const RunLog& log)
{
    QStringList entries;
    for (const RunLogEntry& entry : log.model().entries())
        entries << logKindWord(entry.kind) + QLatin1Char('|') + entry.message;
    return entries;
}

// The callbacks hold a pointer to this view, so it must outlive them. Received counts replace one
// another: 100 and then 250 end as "end 250".
HttpProgress RecordingInstallView::downloadProgress()
{
    return {[this](qint64 expected) {
                m_received = 0;
                progress << QStringLiteral("begin %1").arg(expected);
            },
        [this](qint64 received) { m_received = received; },
        [this] {
            progress << QStringLiteral("end %1").arg(m_received);
            // Runs after the end is recorded, so the hook already finds it in the progress list.
            if (onTransferEnd)
                onTransferEnd();
        }};
}

} // namespace vz::test
