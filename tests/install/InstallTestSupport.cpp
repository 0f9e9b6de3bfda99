#include "InstallTestSupport.h"

#include "common/TestHelpers.h"

#include <QFile>
#include <QStringDecoder>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz::test {

namespace {

void writeArchive(const QString& path, const ArchiveContent& entries, bool sevenZip)
{
    archive* writer = archive_write_new();
    if (sevenZip)
        archive_write_set_format_7zip(writer);
    else
        archive_write_set_format_zip(writer);
    if (archive_write_open_filename(writer, QFile::encodeName(path).constData()) != ARCHIVE_OK) {
        archive_write_free(writer);
        throw std::runtime_error("cannot create the archive");
    }
    for (const auto& [name, content] : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, name.toUtf8().constData());
        const bool folder = name.endsWith(QLatin1Char('/'));
        archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, folder ? 0755 : 0644);
        archive_entry_set_size(entry, folder ? 0 : content.size());
        archive_entry_set_mtime(entry, 1709900000, 0);
        archive_write_header(writer, entry);
        if (!folder)
            archive_write_data(writer, content.constData(), static_cast<size_t>(content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

} // namespace

void writeZip(const QString& path, const ArchiveContent& entries)
{
    writeArchive(path, entries, false);
}

void write7z(const QString& path, const ArchiveContent& entries)
{
    writeArchive(path, entries, true);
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

HttpProgress RecordingInstallView::downloadProgress()
{
    return {[this](qint64 expected) {
                m_received = 0;
                progress << QStringLiteral("begin %1").arg(expected);
            },
            [this](qint64 received) { m_received = received; },
            [this] {
                progress << QStringLiteral("end %1").arg(m_received);
                if (onTransferEnd)
                    onTransferEnd();
            }};
}

} // namespace vz::test
