/*
 * Turns the bytes of a notes file into normalised text, or refuses them with a reason in Serbian.
 * The fetching path caps the transfer at the size limit and hands the bytes to the checking path,
 * which tests size, digest, encoding and control characters in that order, so the first failure
 * decides the message.
 */
#include "discovery/ReleaseNotes.h"

#include "discovery/DownloadToMemory.h"

#include <QCryptographicHash>
#include <QStringDecoder>

namespace vz {

std::optional<QString> releaseNotesText(const QByteArray& bytes, const QString& sha256, QString& error)
{
    if (bytes.size() > MaxReleaseNotesBytes) {
        error = QStringLiteral("beleške o izmenama imaju više od %1 bajtova.").arg(MaxReleaseNotesBytes);
        return std::nullopt;
    }
    // Hashed before decoding, so the digest covers the raw bytes, with any byte-order mark and CR
    // LF as they came.
    if (!sha256.isEmpty()
        && QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
            != sha256.toLower()) {
        error = QStringLiteral("SHA256 beleški o izmenama se ne slaže sa opisom ažuriranja.");
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end of the data an error instead of leaving it
    // pending for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    if (decoder.hasError()) {
        error = QStringLiteral("beleške o izmenama nisu UTF-8 tekst.");
        return std::nullopt;
    }
    for (const QChar c : std::as_const(text)) {
        if (c.category() == QChar::Other_Control && c != u'\n' && c != u'\r' && c != u'\t') {
            error = QStringLiteral("beleške o izmenama sadrže kontrolne znake.");
            return std::nullopt;
        }
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // An empty file gives an empty string, not nullopt.
    return text.trimmed();
}

std::optional<QString> fetchReleaseNotes(HttpClient& http, const QString& url, const QString& sha256, QString& error)
{
    try {
        const SmallDownload download = downloadToMemory(http, url, MaxReleaseNotesBytes);
        if (download.tooLarge) {
            error = QStringLiteral("beleške o izmenama imaju više od %1 bajtova.").arg(MaxReleaseNotesBytes);
            return std::nullopt;
        }
        return releaseNotesText(download.bytes, sha256, error);
    } catch (const std::exception& failure) {
        error = QStringLiteral("beleške o izmenama se ne mogu preuzeti: %1").arg(QString::fromUtf8(failure.what()));
        return std::nullopt;
    }
}

} // namespace vz
