#include "run/install/ArchiveExtractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

// Large reads keep the system calls few; libarchive hands out decompressed
// data in blocks of its own size anyway.
constexpr size_t ReadBlockSize = 1 << 20;

// Absolute names are refused by our own check before libarchive sees them;
// the path handed to the writer is the folder joined with the checked name,
// so the process never has to change its working folder.
constexpr int WriteFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

struct WriterDeleter {
    void operator()(archive* writer) const { archive_write_free(writer); }
};
using Writer = std::unique_ptr<archive, WriterDeleter>;

QString errorText(archive* handle, const QString& fallback)
{
    const char* text = archive_error_string(handle);
    return text && *text ? QString::fromUtf8(text) : fallback;
}

QString entryText(const char* utf8, const char* raw)
{
    if (utf8)
        return QString::fromUtf8(utf8);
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
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    return name.size() >= 2 && name.at(0).isLetter() && name.at(1) == QLatin1Char(':');
}

// The name as a path below the folder, or the reason it is refused.
struct CheckedName {
    QStringList parts;
    QString refusal;
};

CheckedName checkName(const QString& name)
{
    if (isAbsoluteName(name))
        return {{}, QStringLiteral("apsolutna putanja")};
    QStringList parts;
    for (const QString& part : nameParts(name)) {
        if (part == QLatin1String(".."))
            return {{}, QStringLiteral("putanja sa '..'")};
        if (part != QLatin1String("."))
            parts << part;
    }
    return {parts, {}};
}

// A link's target, read from the folder of the link, must stay below the root.
bool linkStaysInside(const QStringList& linkParts, const QString& target)
{
    if (target.isEmpty() || isAbsoluteName(target))
        return false;
    qsizetype depth = linkParts.size() - 1;
    for (const QString& part : nameParts(target)) {
        if (part == QLatin1String("..")) {
            if (--depth < 0)
                return false;
        } else if (part != QLatin1String(".")) {
            ++depth;
        }
    }
    return true;
}

// True when a folder on the way to the entry is a link (the next write would
// go through it, wherever it points).
bool passesThroughLink(const QString& root, const QStringList& parts)
{
    QString path = root;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return false; // missing: the writer creates real folders from here on
        if (S_ISLNK(info.st_mode))
            return true;
    }
    return false;
}

QString hiddenPartName(const QString& finalPath)
{
    const QFileInfo info(finalPath);
    return info.absolutePath() + QStringLiteral("/.~vz") +
           QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".part");
}

class EntryWriter {
public:
    EntryWriter(archive* reader, archive* writer, const QString& archiveFile)
        : m_reader(reader), m_writer(writer), m_archiveFile(archiveFile)
    {
    }

    void write(archive_entry* entry, const QString& path)
    {
        archive_entry_copy_pathname(entry, QFile::encodeName(path).constData());
        if (archive_write_header(m_writer, entry) < ARCHIVE_WARN)
            throw ArchiveError(errorText(m_writer, path));
        if (archive_entry_size_is_set(entry) == 0 || archive_entry_size(entry) > 0)
            copyData(path);
        if (archive_write_finish_entry(m_writer) < ARCHIVE_WARN)
            throw ArchiveError(errorText(m_writer, path));
    }

private:
    void copyData(const QString& path)
    {
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int result = archive_read_data_block(m_reader, &block, &size, &offset);
            if (result == ARCHIVE_EOF)
                return;
            if (result < ARCHIVE_WARN)
                throw ArchiveError(errorText(m_reader, m_archiveFile));
            if (archive_write_data_block(m_writer, block, size, offset) < ARCHIVE_WARN)
                throw ArchiveError(errorText(m_writer, path));
        }
    }

    archive* m_reader;
    archive* m_writer;
    const QString& m_archiveFile;
};

} // namespace

void ArchiveExtractor::ReaderDeleter::operator()(archive* reader) const
{
    archive_read_free(reader);
}

ArchiveExtractor::ArchiveExtractor(const QString& archiveFile, Format format)
    : m_archiveFile(archiveFile), m_reader(archive_read_new())
{
    if (!m_reader)
        throw ArchiveError(QStringLiteral("Nema memorije za čitanje arhive %1").arg(QuotedPath(archiveFile)));
    if (format == Format::Zip) {
        archive_read_support_format_zip(m_reader.get());
        // Names without the Unicode flag are in the OEM code page of the machines that make the packages.
        archive_read_set_format_option(m_reader.get(), "zip", "hdrcharset", "CP852");
    } else {
        archive_read_support_format_7zip(m_reader.get());
    }
    if (archive_read_open_filename(m_reader.get(), QFile::encodeName(archiveFile).constData(), ReadBlockSize) !=
        ARCHIVE_OK) {
        throw ArchiveError(errorText(m_reader.get(), QStringLiteral("Arhiva %1 se ne može otvoriti")
                                                         .arg(QuotedPath(archiveFile))));
    }
}

ArchiveExtractor::~ArchiveExtractor() = default;

void ArchiveExtractor::extractAll(const QString& targetFolder, const RefusedEntryHandler& refused)
{
    if (!QDir().mkpath(targetFolder))
        throw ArchiveError(QStringLiteral("Folder %1 se ne može napraviti").arg(QuotedPath(targetFolder)));
    // A real path, so the writer's check for links only meets links made below it.
    const QString root = QFileInfo(targetFolder).canonicalFilePath();
    if (root.isEmpty())
        throw ArchiveError(QStringLiteral("Folder %1 ne postoji").arg(QuotedPath(targetFolder)));

    const Writer writer(archive_write_disk_new());
    if (!writer)
        throw ArchiveError(QStringLiteral("Nema memorije za raspakivanje"));
    archive_write_disk_set_options(writer.get(), WriteFlags);

    archive* reader = m_reader.get();
    EntryWriter entryWriter(reader, writer.get(), m_archiveFile);
    int refusedCount = 0;
    const auto refuse = [&](const QString& name, const QString& reason) {
        ++refusedCount;
        if (refused)
            refused(name, reason);
    };

    for (;;) {
        archive_entry* entry = nullptr;
        const int result = archive_read_next_header(reader, &entry);
        if (result == ARCHIVE_EOF)
            break;
        if (result < ARCHIVE_WARN)
            throw ArchiveError(errorText(reader, QStringLiteral("Oštećena arhiva %1").arg(QuotedPath(m_archiveFile))));

        const QString name = entryText(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
        const CheckedName checked = checkName(name);
        if (!checked.refusal.isEmpty()) {
            refuse(name, checked.refusal);
            continue;
        }
        if (checked.parts.isEmpty())
            continue; // "./" and the like: the folder itself
        if (passesThroughLink(root, checked.parts)) {
            refuse(name, QStringLiteral("upis kroz vezu"));
            continue;
        }

        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const QString target = entryText(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
            if (!linkStaysInside(checked.parts, target)) {
                refuse(name, QStringLiteral("veza van foldera"));
                continue;
            }
        }
        if (archive_entry_hardlink(entry)) {
            const QString target = entryText(archive_entry_hardlink_utf8(entry), archive_entry_hardlink(entry));
            const CheckedName linkTarget = checkName(target);
            if (!linkTarget.refusal.isEmpty() || linkTarget.parts.isEmpty() || passesThroughLink(root, linkTarget.parts)) {
                refuse(name, QStringLiteral("veza van foldera"));
                continue;
            }
            const QString targetPath = root + QLatin1Char('/') + linkTarget.parts.join(QLatin1Char('/'));
            archive_entry_copy_hardlink(entry, QFile::encodeName(targetPath).constData());
        }

        const QString path = root + QLatin1Char('/') + checked.parts.join(QLatin1Char('/'));
        if (type != AE_IFREG || archive_entry_hardlink(entry)) {
            entryWriter.write(entry, path);
            continue;
        }
        // Complete or not at all: a damaged entry never replaces the file that is there.
        const QString part = hiddenPartName(path);
        try {
            entryWriter.write(entry, part);
            if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
                const int error = errno;
                throw ArchiveError(QStringLiteral("%1: %2").arg(QuotedPath(path), QString::fromLocal8Bit(std::strerror(error))));
            }
        } catch (...) {
            ::unlink(QFile::encodeName(part).constData());
            throw;
        }
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        throw ArchiveError(errorText(writer.get(), root));
    if (refusedCount > 0) {
        throw ArchiveError(
            QStringLiteral("Arhiva %1 ima stavki van foldera za raspakivanje: %2")
                .arg(QuotedPath(m_archiveFile), QString::number(refusedCount)));
    }
}

} // namespace vz
