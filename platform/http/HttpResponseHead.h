#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vz {

// The status line and headers of one HTTP/1.x answer, as far as a GET needs
// them. parse() is pure and linear; it refuses what would make the body's
// end ambiguous (two different lengths, a length that is no number).
struct HttpResponseHead {
    int status = 0;
    QString reason;
    bool keepAlive = true; // the connection may carry the next request
    bool chunked = false; // Transfer-Encoding ends in chunked
    qint64 contentLength = -1; // -1 when absent
    QString location;
    QString etag;
    QString lastModified;
    QString retryAfter;
    QString contentRange;
    QString date;

    // `head` holds the lines up to, not including, the empty line. Nothing
    // when it is no HTTP/1.x answer; `why` then says what is wrong.
    static std::optional<HttpResponseHead> parse(QByteArrayView head, QString& why);

    // Whether the answer carries a body at all (1xx, 204 and 304 never do).
    bool hasBody() const { return status >= 200 && status != 204 && status != 304; }
};

// The size of a chunk from its size line ("1a2b;ext=1" -> 0x1a2b); nothing
// when the line is no size or the size is beyond any download.
std::optional<qint64> httpChunkSize(QByteArrayView line);

} // namespace vz
