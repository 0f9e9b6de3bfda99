/*
 * Decides whether a download that broke off can go on where it stopped, and keeps the record that
 * decision rests on. The constructor takes over a stored part only when its record names the same
 * URL and a validator fit to send, else it deletes both files. recordAnswer replaces the record
 * for the answer being written, and keepable() follows its success. After that, discard removes
 * both files, while finished drops the record and leaves the part in place.
 */
#include "run/install/PartialDownload.h"

#include "platform/http/HttpClient.h"
#include "support/TempFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

constexpr qint64 MaxMetaBytes = qint64 {16} * 1024;

QString folderName()
{
    return QStringLiteral("vazazezaduz-parts-%1").arg(::geteuid());
}

bool isOwnPrivateFolder(const QByteArray& path)
{
    struct stat info { };
    // lstat does not follow a link, so a link to a proper folder fails S_ISDIR. The mask wants no
    // group or other bits: 0700 passes, 0750 leaves 050 and fails.
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

} // namespace

QString PartialDownload::privateFolder(const QString& tempFolder)
{
    const QString folder = QDir(tempFolder).filePath(folderName());
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is no failure here: an earlier run may have made the folder, and the check below
    // decides whether it will do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // Someone else's folder, a link or one others may write in is never used.
    return isOwnPrivateFolder(path) ? folder : QString();
}

PartialDownload::PartialDownload(const QString& tempFolder, const QString& url)
    : m_url(url)
{
    const QString folder = privateFolder(tempFolder);
    if (folder.isEmpty()) {
        // m_private stays false and m_metaPath empty, which makes keepable() false and lets
        // discard touch the part alone.
        m_partPath = createTempFileName(tempFolder);
        return;
    }
    m_private = true;
    const QString key
        = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    m_partPath = QDir(folder).filePath(key + QStringLiteral(".part"));
    m_metaPath = QDir(folder).filePath(key + QStringLiteral(".meta"));

    QFile meta(m_metaPath);
    struct stat info { };
    const bool partIsFile = ::lstat(QFile::encodeName(m_partPath).constData(), &info) == 0 && S_ISREG(info.st_mode);
    if (!partIsFile || !meta.open(QIODevice::ReadOnly)) {
        discard();
        return;
    }
    const QStringList lines = QString::fromUtf8(meta.read(MaxMetaBytes)).split(QLatin1Char('\n'));
    if (lines.size() < 2 || lines.at(0) != url || lines.at(1).isEmpty() || info.st_size <= 0) {
        meta.close();
        discard();
        return;
    }
    // The stored value must come through the filter unchanged. A stored W/"a" yields an empty
    // string, differs, and costs the part.
    if (validatorOf(lines.at(1), QString()) != lines.at(1)) {
        meta.close();
        discard();
        return;
    }
    m_validator = lines.at(1);
    m_recorded = m_validator;
    m_resumable = static_cast<qint64>(info.st_size);
}

QString PartialDownload::validatorOf(const QString& etag, const QString& lastModified)
{
    // A weak ETag may not go into If-Range; the date then stands in.
    const QString validator = !etag.isEmpty() && !etag.startsWith(QLatin1String("W/")) ? etag : lastModified;
    // One that cannot be sent back as it came (a bare CR, a letter beyond
    // ASCII) would let a later range go out without its condition.
    return HttpClient::isSendableHeaderValue(validator) ? validator : QString();
}

void PartialDownload::recordAnswer(const QString& etag, const QString& lastModified)
{
    const QString validator = validatorOf(etag, lastModified);
    m_recorded = validator;
    if (!m_private) {
        return;
    }
    if (validator.isEmpty()) {
        m_recorded.clear();
        // The old record would otherwise vouch for bytes of a different answer.
        QFile::remove(m_metaPath);
        return;
    }
    // QSaveFile swaps the record in whole at commit, so a break while writing leaves no
    // half-written one.
    QSaveFile meta(m_metaPath);
    if (!meta.open(QIODevice::WriteOnly)) {
        m_recorded.clear();
        return;
    }
    meta.write((m_url + QLatin1Char('\n') + validator + QLatin1Char('\n')).toUtf8());
    if (!meta.commit()) {
        m_recorded.clear();
    }
}

void PartialDownload::discard()
{
    QFile::remove(m_partPath);
    if (!m_metaPath.isEmpty()) {
        QFile::remove(m_metaPath);
    }
    m_resumable = 0;
    m_validator.clear();
    m_recorded.clear();
}

void PartialDownload::finished()
{
    if (!m_metaPath.isEmpty()) {
        QFile::remove(m_metaPath);
    }
    m_resumable = 0;
    m_recorded.clear();
}

void PartialDownload::removeStale(const QString& tempFolder, const QDateTime& now)
{
    const QString folder = QDir(tempFolder).filePath(folderName());
    if (!isOwnPrivateFolder(QFile::encodeName(folder))) {
        return;
    }
    const QDateTime limit = now.addDays(-MaxAgeDays);
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // Part and record age separately, by their own times. If the record goes first, the
        // constructor finds none for that URL and discards the part.
        if (entry.lastModified() < limit) {
            QFile::remove(entry.filePath());
        }
    }
}

} // namespace vz
