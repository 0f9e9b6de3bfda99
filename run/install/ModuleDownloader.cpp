#include "run/install/ModuleDownloader.h"

#include "discovery/CappedWriter.h"
#include "logging/RunLog.h"
#include "platform/http/HttpClient.h"
#include "run/RunText.h"
#include "run/install/InstallFiles.h"
#include "run/install/ModuleAddress.h"
#include "support/TempFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace vz {

namespace {

constexpr qsizetype kMaxExtensionLength = 32;

// A new file of exactly that name, never through a link; a leftover of the
// same name is replaced.
int createLocalFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST || ::unlink(name.constData()) != 0)
            break;
    }
    throw std::system_error(errno, std::generic_category(), name.toStdString());
}

} // namespace

ModuleDownloader::ModuleDownloader(RunLog& log, InstallView& view, ClientFactory newClient, QString tempFolder)
    : m_log(log)
    , m_view(view)
    , m_newClient(std::move(newClient))
    , m_tempFolder(std::move(tempFolder))
{
    if (m_tempFolder.isEmpty())
        m_tempFolder = QDir::tempPath();
}

bool ModuleDownloader::DownloadFile(const QString& url, QString& localFile, qint64 maxBytes)
{
    if (url.trimmed().isEmpty())
        return false;
    const QString location = HttpClient::withScheme(url.trimmed());
    // The extension only names the temporary file; one that no file name
    // could carry is left off rather than stopping the installation.
    QString extension = AddressFileExtension(url);
    if (extension.size() > kMaxExtensionLength
        || std::any_of(extension.cbegin(), extension.cend(), [](QChar c) { return c.unicode() < 0x20; }))
        extension.clear();
    const QString reserved = CreateTempFileName(m_tempFolder);
    const QString localName = reserved + extension;

    // The empty file only reserves the name; with an extension the download
    // has a file of its own, and the empty one goes, made or not.
    const auto dropReserved = [&] {
        if (localName != reserved)
            ::unlink(QFile::encodeName(reserved).constData());
    };
    int fd = -1;
    try {
        fd = createLocalFile(localName);
    } catch (...) {
        dropReserved();
        throw;
    }
    dropReserved();
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        throw std::system_error(EIO, std::generic_category(), localName.toStdString());

    const qint64 limit = maxBytes >= 0 ? maxBytes : std::numeric_limits<qint64>::max();
    const QString tooLarge
        = QStringLiteral("fajl prelazi veličinu Size=%1 iz opisa ažuriranja; preuzimanje je prekinuto.").arg(maxBytes);
    CappedWriter capped(file, limit, tooLarge);
    HttpProgress progress = m_view.downloadProgress();
    // A Content-Length above the limit ends the transfer before its body.
    progress.begin = [limit, tooLarge, shown = progress.begin](qint64 expectedBytes) {
        if (shown)
            shown(expectedBytes);
        if (expectedBytes > limit)
            throw HttpError(tooLarge);
    };
    QString failure;
    try {
        const std::unique_ptr<HttpClient> client = m_newClient();
        client->get(location, capped, progress);
        if (!file.flush())
            failure = file.errorString();
    } catch (const HttpError& error) {
        failure = capped.overflowed() ? tooLarge : error.message();
    }
    file.close();
    if (failure.isEmpty() && file.error() != QFileDevice::NoError)
        failure = file.errorString();

    if (!failure.isEmpty()) {
        // Never installed, so never kept: a part of a file is of no use.
        InstallFiles::removeFile(localName);
        m_log.AddLogEntry(QStringLiteral("Greška u preuzimanju sa lokacije %1 %2").arg(location, JoinLines(failure)),
            TLogKind::lkError);
        return false;
    }
    localFile = localName;
    return true;
}

} // namespace vz
