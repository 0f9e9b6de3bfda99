#pragma once

#include <QByteArray>
#include <QString>

namespace vz {

class HttpClient;

struct SmallDownload {
    QByteArray bytes;
    bool tooLarge = false; // more than the cap was announced or sent; `bytes` is then empty
};

// Fetches a small file into memory, at most `maxBytes` of it: a longer body is
// broken off there. A location without a scheme gets "http://". HttpError
// from the transfer passes to the caller.
SmallDownload DownloadToMemory(HttpClient& http, const QString& url, qint64 maxBytes);

} // namespace vz
