/*
 * Runs the unpacking of a package and turns its outcome into a yes or no and lines in the run log.
 * ExtractArchive takes a kind such as GetArchiveKind gives, builds an ArchiveExtractor for that
 * format and lets it unpack. Single refused entries reach the log through a handler while the
 * unpacking goes on; a failure of the whole comes back as an exception, which is caught here and
 * becomes false.
 */
#include "run/install/ArchiveFuncs.h"

#include "logging/RunLog.h"
#include "run/RunText.h"
#include "run/install/ArchiveExtractor.h"
#include "run/install/ModuleAddress.h"

#include <exception>

namespace vz {

namespace {

QString errorMessage(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

QString quotedPath(const QString& path)
{
    QString inner = path;
    // Doubling keeps the end of the path recognisable: a'b.zip becomes 'a''b.zip'.
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

ArchiveKind GetArchiveKind(const QString& url)
{
    // Lower case first, so ".ZIP" and ".zip" give the same kind; the dot is part of what is
    // compared.
    const QString extension = addressFileExtension(url).toLower();
    if (extension == QLatin1String(".zip")) {
        return ArchiveKind::Zip;
    }
    if (extension == QLatin1String(".7z")) {
        return ArchiveKind::SevenZip;
    }
    return ArchiveKind::None;
}

void Extract7zArchive(const QString& archiveFile, const QString& targetFolder, const RefusedEntryHandler& refused)
{
    ArchiveExtractor extractor(archiveFile, ArchiveExtractor::Format::SevenZip);
    extractor.extractAll(targetFolder, refused);
}

bool ExtractArchive(const QString& archiveFile, const QString& targetFolder, ArchiveKind kind, RunLog& log)
{
    // Tested before the folder, so a missing archive gives false even when the folder is empty
    // too.
    if (archiveFile.isEmpty() || kind == ArchiveKind::None) {
        return false;
    }
    // Both formats alike: a package without a documents folder counts as
    // unpacked and writes nothing, never into whatever the working folder is.
    if (targetFolder.trimmed().isEmpty()) {
        log.AddLogEntry(QStringLiteral("Nije definisana putanja za dokumenta"), TLogKind::lkError);
        return true;
    }
    // Holds log by reference, so the handler must not be kept beyond this call.
    const RefusedEntryHandler refused = [&log](const QString& entryName, const QString& reason) {
        log.AddLogEntry(QStringLiteral("Stavka arhive %1 nije raspakovana: %2").arg(quotedPath(entryName), reason),
            TLogKind::lkError);
    };

    if (kind == ArchiveKind::Zip) {
        try {
            // Opened before the log line, so "Extract file" is written only for an archive that
            // could be opened.
            ArchiveExtractor zip(archiveFile, ArchiveExtractor::Format::Zip);
            log.writeLine(QStringLiteral("Extract file: %1; Extract to: %2").arg(archiveFile, targetFolder));
            zip.extractAll(targetFolder, refused);
            return true;
        } catch (const std::exception& error) {
            log.writeLine(
                QStringLiteral("Greška u raspakivanju arhive: %1 %2").arg(archiveFile, JoinLines(errorMessage(error))));
            return false;
        }
    }

    if (kind == ArchiveKind::SevenZip) {
        try {
            Extract7zArchive(archiveFile, targetFolder, refused);
            return true;
        } catch (const std::exception& error) {
            // The grid says only that it failed; the file says why (a full disk, say).
            log.writeLine(
                QStringLiteral("Greška u raspakivanju arhive: %1 %2").arg(archiveFile, JoinLines(errorMessage(error))));
            return false;
        } catch (...) {
            return false;
        }
    }
    return true;
}

} // namespace vz
