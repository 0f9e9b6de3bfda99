#pragma once

#include <QDateTime>
#include <QString>

namespace vz {

// Module downloads that broke off, kept to be resumed: each as "<key>.part"
// with "<key>.meta" (its URL and validator) in a folder of the user's own
// under the temporary folder, the key a digest of the URL, so a partial file
// never carries a module's name and never lies where it could be taken for
// the module.
class PartialDownload {
public:
    static constexpr int MaxAgeDays = 7;

    // The partial download of `url` under `tempFolder`. Without a private
    // folder (one that is not a real folder of this user's, or none can be
    // made) nothing is resumed: the part is then a fresh temporary file.
    PartialDownload(const QString& tempFolder, const QString& url);

    const QString& partPath() const { return m_partPath; }
    // How many bytes can be asked for with Range, and the validator for
    // If-Range; 0 when there is nothing to resume (no part, another URL, no
    // validator).
    qint64 resumableBytes() const { return m_resumable; }
    const QString& validator() const { return m_validator; }

    // Keeps the validator of the answer now being written; without one the
    // part cannot be resumed and is not kept.
    void recordAnswer(const QString& etag, const QString& lastModified);
    // The validator an answer names its file by: a strong ETag, else the
    // date; empty when it has none that could go back into If-Range.
    static QString validatorOf(const QString& etag, const QString& lastModified);
    bool keepable() const { return m_private && !m_recorded.isEmpty(); }
    // Removes the part and what is known of it.
    void discard();
    // The finished part is no partial download any more: its record goes.
    void finished();

    // The private folder's parts and records not written for MaxAgeDays.
    static void removeStale(const QString& tempFolder, const QDateTime& now);
    // The private folder under `tempFolder`, made (owner only) if missing;
    // empty when it cannot be used.
    static QString privateFolder(const QString& tempFolder);

private:
    QString m_url;
    QString m_partPath;
    QString m_metaPath;
    bool m_private = false;
    qint64 m_resumable = 0;
    QString m_validator;
    QString m_recorded;
};

} // namespace vz
