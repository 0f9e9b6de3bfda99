/*
 * Writes a zip holding the program's text and whichever of three logs exist. ZipWriter feeds the
 * archive library, which writes straight to the descriptor of a QSaveFile, so the target changes
 * only at commit, once the archive is complete. A failed read, write or close throws
 * SupportPackageError before that point, and an earlier file at the target stays as it was.
 */
#include "run/supportpack/SupportPackage.h"

#include "platform/Error.h"
#include "run/install/ArchiveFuncs.h"
#include "run/install/ArchiveLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace vz {

namespace {

class SupportPackageError : public Error {
public:
    using Error::Error;
};

// The end of a log: a long one keeps its newest lines.
QByteArray tailOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw SupportPackageError(QStringLiteral("Fajl '%1' ne može da se pročita: %2").arg(path, file.errorString()));
    }
    if (file.size() > SupportPackage::MaxLogBytes) {
        // The cut goes by bytes, so the first line kept may be a fragment. A log 100 bytes over
        // the maximum loses its first 100.
        file.seek(file.size() - SupportPackage::MaxLogBytes);
    }
    // The bound also holds for a log that grows after its size was taken.
    return file.read(SupportPackage::MaxLogBytes);
}

class ZipWriter {
public:
    ZipWriter(const ArchiveLibrary& lib, int fd, const QString& target)
        : m_lib(lib)
        , m_archive(lib.write_new())
        , m_target(target)
    {
        if (!m_archive || m_lib.write_set_format_zip(m_archive) != ARCHIVE_OK
            || m_lib.write_open_fd(m_archive, fd) != ARCHIVE_OK) {
            fail();
        }
    }
    // Freeing an archive that was not closed may still write to the descriptor, so the writer has
    // to go before the file does.
    ~ZipWriter() { m_lib.write_free(m_archive); }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void add(const QString& name, const QByteArray& bytes, const QDateTime& modified)
    {
        // The holder frees the entry even when fail() throws.
        const std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(m_lib.entry_new(), m_lib.entry_free);
        m_lib.entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
        m_lib.entry_set_filetype(entry.get(), AE_IFREG);
        m_lib.entry_set_perm(entry.get(), 0644);
        // The size goes into the header ahead of the data, so it comes from the bytes in hand and
        // not from the log's size on disk.
        m_lib.entry_set_size(entry.get(), bytes.size());
        m_lib.entry_set_mtime(entry.get(), modified.toSecsSinceEpoch(), 0);
        if (m_lib.write_header(m_archive, entry.get()) != ARCHIVE_OK
            || m_lib.write_data(m_archive, bytes.constData(), size_t(bytes.size())) != bytes.size()) {
            fail();
        }
    }

    void close()
    {
        // Closing writes the zip's central directory, without which readers cannot list the
        // entries. The destructor ignores errors, so this call must come first.
        if (m_lib.write_close(m_archive) != ARCHIVE_OK) {
            fail();
        }
    }

private:
    [[noreturn]] void fail() const
    {
        // m_archive is null when write_new failed, and there is then no error text to ask for.
        const char* reason = m_archive ? m_lib.error_string(m_archive) : nullptr;
        throw SupportPackageError(QStringLiteral("Arhiva '%1' ne može da se napiše: %2")
                                      .arg(m_target, reason ? QString::fromUtf8(reason) : QStringLiteral("?")));
    }

    const ArchiveLibrary& m_lib;
    archive* m_archive;
    QString m_target;
};

} // namespace

void SupportPackage::write(const QString& target, const SupportPackageContent& content)
{
    const ArchiveLibrary& lib = libarchive();
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        throw SupportPackageError(
            QStringLiteral("Arhiva '%1' ne može da se napravi: %2").arg(target, file.errorString()));
    }
    {
        ZipWriter zip(lib, int(file.handle()), target);
        zip.add(QStringLiteral("vazazezaduz.txt"), content.programText, QDateTime::currentDateTimeUtc());
        const struct {
            const char* folder;
            const QString& path;
        } logs[] = {{"izvestaj", content.runLogPath}, {"zovarir", content.updaterLogPath},
            {"listograf", content.listografLogPath}};
        for (const auto& log : logs) {
            const QFileInfo info(log.path);
            // A log that does not exist is left out without an error; one that exists but cannot
            // be read makes the whole package fail.
            if (log.path.isEmpty() || !info.isFile()) {
                continue;
            }
            // Separate folders keep logs with equal file names apart: a.log from the second path
            // becomes zovarir/a.log.
            zip.add(QString::fromLatin1(log.folder) + QLatin1Char('/') + info.fileName(), tailOf(log.path),
                info.lastModified());
        }
        zip.close();
    }
    if (!file.commit()) {
        throw SupportPackageError(
            QStringLiteral("Arhiva '%1' ne može da se sačuva: %2").arg(target, file.errorString()));
    }
}

} // namespace vz
