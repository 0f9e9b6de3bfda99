#pragma once

#include "platform/http/HttpClient.h"

#include <QByteArray>
#include <QString>

namespace vz {

struct SmallDownload {
    QByteArray bytes;
    bool tooLarge = false; // more than the cap was announced or sent; `bytes` is then empty
    bool notModified = false; // a conditional request answered 304; `bytes` is then empty
    QString etag; // the answer's validators, for the next conditional request
    QString lastModified;
};

// Fetches a small file into memory, at most `maxBytes` of it: a longer body is
// broken off there. A location without a scheme gets "http://". HttpError
// from the transfer passes to the caller.
SmallDownload downloadToMemory(HttpClient& http, const QString& url, qint64 maxBytes, const HttpRequest& request = {});

} // namespace vz
