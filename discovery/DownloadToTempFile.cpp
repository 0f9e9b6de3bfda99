#include "discovery/DownloadToTempFile.h"

#include "discovery/CappedWriter.h"
#include "discovery/UpdateFileSize.h"
#include "platform/http/HttpClient.h"
#include "support/TempFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace vz {

namespace {

// A Content-Length above the cap: the body is not waited for.
struct ETooLarge { };

// Opened again without following a symlink that might have replaced the new file.
void openForWriting(QFile& file, const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error(file.errorString().toStdString());
    }
}

} // namespace

QString DownloadToTempFile(HttpClient& http, const QString& url, const QString& folder)
{
    if (url.trimmed().isEmpty()) {
        return {};
    }
    const QString location = HttpClient::withScheme(url);
    const QString path = CreateTempFileName(folder);
    // A failed download leaves nobody a path to clean up after.
    auto cleanup = qScopeGuard([&path] { QFile::remove(path); });

    HttpResponse response;
    {
        QFile file;
        openForWriting(file, path);
        CappedWriter capped(file, MaxUpdateFileBytes, EUpdateFileTooLarge(-1).message());
        HttpProgress progress;
        // A Content-Length above the cap refuses the file before its body comes.
        progress.begin = [](qint64 expectedBytes) {
            if (expectedBytes > MaxUpdateFileBytes) {
                throw EUpdateFileTooLarge(expectedBytes);
            }
        };
        try {
            response = http.get(location, capped, progress);
        } catch (...) {
            if (capped.overflowed()) {
                throw EUpdateFileTooLarge(-1);
            }
            throw;
        }
        // A failed write is checked before close, which would forget it.
        QString writeError = file.error() == QFileDevice::NoError ? QString() : file.errorString();
        file.close();
        if (writeError.isEmpty() && file.error() != QFileDevice::NoError) {
            writeError = file.errorString();
        }
        if (!writeError.isEmpty()) {
            throw std::runtime_error(writeError.toStdString());
        }
    }
    // Without a positive Content-Length no path is given back; the file
    // would then be out of everyone's reach, so it goes (the check runs every
    // few seconds and would fill the temporary folder).
    if (response.contentLength <= 0) {
        return {};
    }
    cleanup.dismiss();
    return path;
}

QString DownloadToTempFile(HttpClient& http, const QString& url)
{
    return DownloadToTempFile(http, url, QDir::tempPath());
}

SmallDownload DownloadToMemory(HttpClient& http, const QString& url, qint64 maxBytes)
{
    SmallDownload result;
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    CappedWriter capped(buffer, maxBytes, QStringLiteral("više od %1 bajtova").arg(maxBytes));
    HttpProgress progress;
    progress.begin = [maxBytes](qint64 expectedBytes) {
        if (expectedBytes > maxBytes) {
            throw ETooLarge();
        }
    };
    try {
        http.get(HttpClient::withScheme(url), capped, progress);
    } catch (const ETooLarge&) {
        result.tooLarge = true;
    } catch (...) {
        if (!capped.overflowed()) {
            throw;
        }
        result.tooLarge = true;
    }
    if (result.tooLarge) {
        result.bytes.clear();
    }
    return result;
}

} // namespace vz
