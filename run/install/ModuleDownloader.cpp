#include "run/install/ModuleDownloader.h"

#include "discovery/CappedWriter.h"
#include "logging/RunLog.h"
#include "platform/http/HttpClient.h"
#include "run/RunText.h"
#include "run/install/InstallFiles.h"
#include "run/install/ModuleAddress.h"
#include "run/install/PartialDownload.h"
#include "support/TempFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace vz {

namespace {

constexpr qsizetype MaxExtensionLength = 32;

// The part to write, kept if there, never through a link; only its owner reads it.
int openPart(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), name.toStdString());
    }
    return fd;
}

} // namespace

ModuleDownloader::ModuleDownloader(RunLog& log, InstallView& view, ClientFactory newClient, QString tempFolder)
    : m_log(log)
    , m_view(view)
    , m_newClient(std::move(newClient))
    , m_tempFolder(std::move(tempFolder))
{
    if (m_tempFolder.isEmpty()) {
        m_tempFolder = QDir::tempPath();
    }
}

bool ModuleDownloader::DownloadFile(const QString& url, QString& localFile, qint64 maxBytes, QString* failureText,
    const QString& sizeKey, bool sizeIsExact)
{
    if (url.trimmed().isEmpty()) {
        return false;
    }
    const QString location = HttpClient::withScheme(url.trimmed());
    // The extension only names the temporary file; one that no file name
    // could carry is left off rather than stopping the installation.
    QString extension = addressFileExtension(url);
    if (extension.size() > MaxExtensionLength
        || std::any_of(extension.cbegin(), extension.cend(), [](QChar c) { return c.unicode() < 0x20; })) {
        extension.clear();
    }

    const qint64 limit = maxBytes >= 0 ? maxBytes : std::numeric_limits<qint64>::max();
    const QString tooLarge
        = QStringLiteral("fajl prelazi veličinu %1=%2 iz opisa ažuriranja; preuzimanje je prekinuto.")
              .arg(sizeKey, QString::number(maxBytes));
    PartialDownload part(m_tempFolder, location);
    QString failure;
    bool useless = false; // a failure whose part can never be finished
    m_lastResumed = false;
    // A second attempt, from the start, only when the range is refused (416)
    // or answered for another file than the part was begun with.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool otherFile = false;
        const qint64 offset = part.resumableBytes();
        QFile file;
        if (!file.open(openPart(part.partPath()), QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            throw std::system_error(EIO, std::generic_category(), part.partPath().toStdString());
        }
        // An empty part is not truncated: on ext4 a truncate to zero marks the
        // file as replaced, and its close then waits for the whole file to be written out.
        if (!(offset > 0 ? file.seek(offset) : (file.size() == 0 || file.resize(0)))) {
            throw std::system_error(EIO, std::generic_category(), part.partPath().toStdString());
        }

        // The whole file counts against the limit, the part already there too.
        CappedWriter capped(file, limit - offset, tooLarge);
        qint64 base = offset;
        HttpRequest request;
        if (offset > 0) {
            request.rangeFrom = offset;
            request.ifRange = part.validator();
        }
        request.answered = [&](const HttpResponse& answer) {
            if (answer.status == 206) {
                if (offset == 0 || answer.rangeStart != offset) {
                    // Asking again would get the same: the next attempt starts over.
                    useless = true;
                    throw HttpError(QStringLiteral("server je poslao deo fajla koji nije tražen"));
                }
                // A server that ignores If-Range sends the rest of whatever
                // it has now: joined to the part, that is neither build.
                if (PartialDownload::validatorOf(answer.etag, answer.lastModified) != part.validator()) {
                    otherFile = true;
                    throw HttpError(QStringLiteral("server je poslao nastavak drugog fajla"));
                }
            } else {
                // The whole file after all (a changed file, or no ranges): from the start.
                if (file.size() > 0 && (!file.resize(0) || !file.seek(0))) {
                    throw HttpError(file.errorString());
                }
                base = 0;
                capped.resetLimit(limit);
            }
            part.recordAnswer(answer.etag, answer.lastModified);
        };
        const HttpProgress shown = m_view.downloadProgress();
        HttpProgress progress = shown;
        // The bar starts at the share already there; an announced size above the limit ends the transfer.
        progress.begin = [&base, limit, tooLarge, shown](qint64 expectedBytes) {
            const qint64 whole = expectedBytes >= 0 ? base + expectedBytes : -1;
            if (shown.begin) {
                shown.begin(whole);
            }
            if (whole > limit) {
                throw HttpError(tooLarge);
            }
        };
        progress.work = [&base, shown](qint64 receivedBytes) {
            if (shown.work) {
                shown.work(base + receivedBytes);
            }
        };
        failure.clear();
        try {
            const std::unique_ptr<HttpClient> client = m_newClient();
            client->fetch(location, request, capped, progress);
            if (!file.flush()) {
                failure = file.errorString();
            }
        } catch (const HttpError& error) {
            failure = capped.overflowed() ? tooLarge : error.message();
            useless = useless || capped.overflowed() || error.message() == tooLarge;
            if ((error.status() == 416 || otherFile) && offset > 0 && attempt == 0) {
                file.close();
                part.discard();
                continue;
            }
            useless = useless || otherFile;
        }
        m_lastResumed = failure.isEmpty() && offset > 0 && base > 0;
        file.close();
        if (failure.isEmpty() && file.error() != QFileDevice::NoError) {
            failure = file.errorString();
        }
        const qint64 size = QFileInfo(part.partPath()).size();
        if (failure.isEmpty() && sizeIsExact && maxBytes >= 0 && size != maxBytes) {
            useless = true;
            failure = QStringLiteral("fajl nema veličinu %1=%2 iz opisa ažuriranja (stiglo je %3 bajtova); fajl nije "
                                     "instaliran.")
                          .arg(sizeKey, QString::number(maxBytes))
                          .arg(size);
        }
        break;
    }

    if (!failure.isEmpty()) {
        // A break-off with a validator is kept to be resumed; anything else
        // is of no use and is never installed.
        if (useless || !part.keepable()) {
            part.discard();
        }
        if (failureText) {
            *failureText = QStringLiteral("%1 %2").arg(location, JoinLines(failure));
            return false;
        }
        m_log.AddLogEntry(QStringLiteral("Greška u preuzimanju sa lokacije %1 %2").arg(location, JoinLines(failure)),
            TLogKind::lkError);
        return false;
    }
    const QString reserved = createTempFileName(m_tempFolder);
    const QString localName = reserved + extension;
    const int renamed
        = ::rename(QFile::encodeName(part.partPath()).constData(), QFile::encodeName(localName).constData());
    const int error = errno;
    // The empty file only reserved the name; with an extension the download
    // has a name of its own, and the empty one goes, renamed or not.
    if (localName != reserved) {
        ::unlink(QFile::encodeName(reserved).constData());
    }
    if (renamed != 0) {
        part.discard();
        throw std::system_error(error, std::generic_category(), localName.toStdString());
    }
    part.finished();
    localFile = localName;
    return true;
}

} // namespace vz
