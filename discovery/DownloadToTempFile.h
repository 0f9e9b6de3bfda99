#pragma once

#include <QByteArray>
#include <QString>

namespace vz {

class HttpClient;

// Fetches `url` into a new temporary file "~<hex>.tmp" in `folder` and gives
// the file's full path when the answer carried a Content-Length above 0;
// otherwise the result is empty, although the body is saved in the file.
// A blank URL fetches nothing and gives empty text. A location without a
// scheme gets "http://"; "https://" is kept. HttpError from the transfer
// passes to the caller unchanged (the partial file is removed first);
// std::system_error when no temporary file can be made or written;
// EUpdateFileTooLarge, with nothing left behind, when the Content-Length or
// the body goes beyond MaxUpdateFileBytes (the transfer stops there).
QString DownloadToTempFile(HttpClient& http, const QString& url, const QString& folder);

// The same in the system's folder for temporary files.
QString DownloadToTempFile(HttpClient& http, const QString& url);

struct SmallDownload {
    QByteArray bytes;
    bool tooLarge = false; // more than the cap was announced or sent; `bytes` is then empty
};

// Fetches a small file into memory, at most `maxBytes` of it: a longer body is
// broken off there. HttpError from the transfer passes to the caller.
SmallDownload DownloadToMemory(HttpClient& http, const QString& url, qint64 maxBytes);

} // namespace vz
