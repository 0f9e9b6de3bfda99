#pragma once

#include "platform/Error.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace vz {

// A failed transfer or an error status. The message is readable as it
// stands and goes into logs and onto the screen.
class HttpError : public Error {
public:
    HttpError(const QString& message, int status = 0, QString retryAfter = {});
    int status() const { return m_status; } // the HTTP status; 0 when no answer came
    // The answer's Retry-After header as sent; empty when there was none.
    const QString& retryAfter() const { return m_retryAfter; }
    // Broken off for staying below the least average speed (or past its time cap).
    bool tooSlow() const { return m_tooSlow; }
    static HttpError slow(const QString& message, int status = 0);

private:
    int m_status;
    QString m_retryAfter;
    bool m_tooSlow = false;
};

// Progress of one transfer, for the download display. An exception thrown by
// a callback breaks the transfer off and leaves get() as it is.
struct HttpProgress {
    std::function<void(qint64 expectedBytes)> begin; // -1 when the size is not known
    std::function<void(qint64 receivedBytes)> work;
    std::function<void()> end; // also after a failure
};

struct HttpResponse {
    int status = 0; // 304 only when the request was conditional
    qint64 contentLength = -1; // -1 when the header was absent
    QString etag; // the final answer's headers as sent; empty when absent
    QString lastModified;
    qint64 rangeStart = -1; // a 206 answer's first byte (Content-Range)
    QDateTime date; // the final answer's Date header (UTC); invalid when absent or unreadable
};

// Conditions of one GET; the defaults ask for the whole body unconditionally.
struct HttpRequest {
    QString ifNoneMatch; // an ETag from an earlier answer
    QString ifModifiedSince; // a Last-Modified from an earlier answer, as sent
    qint64 rangeFrom = -1; // >= 0: only the bytes from this offset on
    QString ifRange; // with rangeFrom: the validator the partial body was sent with
    // > 0: the whole transfer, answer and body, is broken off after this many
    // seconds (a small file has no reason to take longer).
    int maxSeconds = 0;
    // Called once with the final answer's status and headers, before its
    // body (a 2xx answer only); what it throws breaks the transfer off.
    std::function<void(const HttpResponse& answer)> answered;
};

struct HttpOptions {
    int connectTimeoutMs = 15000;
    // A transfer whose average speed over the last lowSpeedSeconds (over all
    // of it while it is younger) is below lowSpeedBytesPerSecond is broken
    // off, once lowSpeedGraceSeconds have passed: a server or a path that
    // trickles can never hold an update or a check. 0 seconds: no bound.
    int lowSpeedBytesPerSecond = 1024;
    int lowSpeedSeconds = 30;
    int lowSpeedGraceSeconds = -1; // -1: a third of lowSpeedSeconds
    int maxRedirects = 10;
    QString caBundlePath; // extra trusted certificates (tests); empty: the system's store
};

// Synchronous HTTP GET. Implementations follow redirects and raise HttpError
// for transfer failures and for statuses of 400 and above.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Writes the body into `body` (opened for writing by the caller).
    virtual HttpResponse get(const QString& url, QIODevice& body, const HttpProgress& progress = {}) = 0;
    // The same with conditions. A client that cannot send them fetches the
    // whole body, as a server that ignores them would answer.
    virtual HttpResponse fetch(
        const QString& url, const HttpRequest& request, QIODevice& body, const HttpProgress& progress = {});
    // Safe from any thread: breaks off the transfer in progress, and every
    // later one, with HttpError. Used when the program ends mid-transfer.
    virtual void abort() { }
    // The body as text (UTF-8).
    virtual QString getText(const QString& url);

    // "VazaZezaduz/<version of this build>", sent with every request so that
    // a server's logs tell the program and its version apart.
    static const char* userAgent();

    // A location without a scheme gets "http://"; "http://" and "https://"
    // locations are used as they are.
    static QString withScheme(const QString& location);
    // The location as it goes on the wire: after the host, blanks, control
    // characters, letters beyond ASCII (as UTF-8) and a "%" that starts no
    // "%XX" are percent-encoded; everything else, "%XX" included, stays.
    static QString encodedLocation(const QString& location);
    // A Retry-After value (whole seconds, or an HTTP date in its one fixed
    // form) as seconds from `now`; a date in the past gives 0. Nothing for
    // anything else.
    static std::optional<qint64> retryAfterSeconds(const QString& value, const QDateTime& now);
    // Whether a header value can be sent back exactly as received: visible
    // ASCII and blanks only, nothing that could end the line or start another.
    static bool isSendableHeaderValue(const QString& value);
    // Throws for a range asked without a validator to send with it: a range
    // without its condition would take any file's bytes, and the resumed part
    // could be joined to another build.
    static void refuseUnconditionalRange(const HttpRequest& request, const QString& url);
    // "<what>: <url>", naming where a redirect reached when it is another place.
    static QString locatedText(const QString& what, const QString& url, const QString& reached);
    // An HTTP date in its one fixed form, as UTC; invalid for anything else.
    static QDateTime httpDate(const QString& value);
    // A Content-Range's first byte ("bytes 1000-4999/5000" -> 1000); -1 when it names none.
    static qint64 contentRangeStart(const QString& contentRange);
};

} // namespace vz
