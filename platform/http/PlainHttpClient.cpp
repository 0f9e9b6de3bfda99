#include "platform/http/PlainHttpClient.h"

#include "platform/SystemErrorText.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HostResolver.h"
#include "platform/http/HttpProgressReporter.h"
#include "platform/http/HttpResponseHead.h"
#include "platform/http/HttpSpeedGuard.h"

#include <QIODevice>
#include <QUrl>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vz {

namespace {

using Clock = std::chrono::steady_clock;

// Looked at between reads, so the buffer may pass this by up to one read-ahead step before the
// head is refused.
constexpr qsizetype MaxHeadBytes = 64LL * 1024;
// For the lines inside a chunked body: chunk sizes, the line ends after chunks, and the trailer.
constexpr qsizetype MaxLineBytes = 4096;
constexpr qsizetype ReadAheadBytes = 16LL * 1024;
// Large enough that a big module costs few calls; a small file gets a
// buffer of its own size, so a check leaves no large block in the heap.
constexpr qint64 ReceiveBufferSize = 512LL * 1024;
// For a body that runs to the close of the connection, whose size is not known beforehand.
constexpr qint64 UnknownSizeBufferSize = 64LL * 1024;
// A redirect's body is read past to keep the connection; a longer one closes it.
constexpr qint64 MaxSkippedBytes = 64LL * 1024;
// Holds whatever the options ask for, and stands in when they give a negative number.
constexpr int RedirectCap = 50;
// Waits wake this often to look at the abort flag, the time cap and the speed.
constexpr int WaitSliceMs = 200;

bool hasScheme(const QString& location, QLatin1String scheme)
{
    return location.startsWith(scheme, Qt::CaseInsensitive);
}

bool isPlain(const QString& location)
{
    return hasScheme(location, QLatin1String("http://"));
}

bool isSecure(const QString& location)
{
    return hasScheme(location, QLatin1String("https://"));
}

// libcurl takes a proxy for http:// from these; a location that would go
// through one goes to libcurl, which also knows no_proxy's rules.
bool proxyIsSet()
{
    // The upper-case HTTP_PROXY is left out because libcurl ignores it as well.
    for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
        if (!qEnvironmentVariableIsEmpty(name)) {
            return true;
        }
    }
    return false;
}

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

bool isFollowedRedirect(int status)
{
    // Other 3xx statuses, 300 and 304 among them, are not followed.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isConditional(const HttpRequest& request)
{
    return !request.ifNoneMatch.isEmpty() || !request.ifModifiedSince.isEmpty();
}

// Where an http:// location points and what goes on its request line.
struct Target {
    QByteArray host; // as the resolver takes it (no brackets)
    QByteArray hostHeader; // as the Host header carries it
    quint16 port = 80;
    QByteArray pathAndQuery;
    QByteArray authorization; // "Basic ..." when the location carries a user

    // The key under which a connection is kept: another port on the same host is another peer.
    QByteArray peer() const { return host + ':' + QByteArray::number(port); }
};

// Nothing when the location cannot be fetched; `why` then says why.
std::optional<Target> targetOf(const QString& location, QString& why)
{
    if (!isPlain(location)) {
        why = QStringLiteral("adresa nije ni http ni https");
        return std::nullopt;
    }
    const QByteArray bytes = location.toUtf8().mid(7);
    qsizetype authorityEnd = bytes.size();
    for (const char mark : {'/', '?', '#'}) {
        const qsizetype at = bytes.indexOf(mark);
        if (at >= 0 && at < authorityEnd) {
            authorityEnd = at;
        }
    }
    Target target;
    QByteArray authority = bytes.left(authorityEnd);
    QByteArray rest = bytes.mid(authorityEnd);
    rest.truncate(rest.indexOf('#') < 0 ? rest.size() : rest.indexOf('#'));
    target.pathAndQuery = rest.startsWith('/') ? rest : "/" + rest;
    // The last "@" ends the user part, so one inside a password does not cut the host. The user
    // part is decoded before Base64: "user:a%40b" is sent as "user:a@b".
    const qsizetype at = authority.lastIndexOf('@');
    if (at >= 0) {
        target.authorization = "Basic " + QByteArray::fromPercentEncoding(authority.left(at)).toBase64();
        authority = authority.mid(at + 1);
    }
    QByteArray port;
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0 || (close + 1 < authority.size() && authority[close + 1] != ':')) {
            why = QStringLiteral("adresa servera nije ispravna");
            return std::nullopt;
        }
        // For "[::1]:8080" the bracket closes at 4, the host is "::1" and the port text starts at
        // 6. Without a port, position 6 lies past the end and gives an empty text, which leaves
        // port 80.
        target.host = authority.mid(1, close - 1);
        port = authority.mid(close + 2);
    } else {
        const qsizetype colon = authority.indexOf(':');
        target.host = colon < 0 ? authority : authority.left(colon);
        port = colon < 0 ? QByteArray() : authority.mid(colon + 1);
    }
    target.hostHeader = authority;
    // "host:" is a host with an empty port; the bare colon does not go into the Host header.
    if (authority.endsWith(':')) {
        target.hostHeader.chop(1);
    }
    if (!port.isEmpty()) {
        bool ok = false;
        const uint number = port.toUInt(&ok);
        // The conversion would accept a leading "+", so that is refused here.
        if (!ok || number == 0 || number > 65535 || port.startsWith('+')) {
            why = QStringLiteral("port u adresi nije ispravan");
            return std::nullopt;
        }
        target.port = static_cast<quint16>(number);
    }
    // A blank or control character would split the request line or start another header. The host
    // needs this most, since encodedLocation leaves it as it was given.
    const auto unsendable = [](const QByteArray& text) {
        return std::any_of(text.cbegin(), text.cend(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7f;
        });
    };
    if (target.host.isEmpty() || unsendable(target.hostHeader) || unsendable(target.pathAndQuery)) {
        why = QStringLiteral("adresa servera nije ispravna");
        return std::nullopt;
    }
    return target;
}

// A Location taken against the location that answered with it; empty when
// it is neither http nor https (never followed).
QString redirectTarget(const QString& current, const QString& location)
{
    const qsizetype schemeEnd = location.indexOf(QLatin1String("://"));
    const qsizetype firstSlash = location.indexOf(QLatin1Char('/'));
    if (schemeEnd > 0 && (firstSlash < 0 || schemeEnd < firstSlash)) {
        return isPlain(location) || isSecure(location) ? location : QString();
    }
    const qsizetype authorityStart = current.indexOf(QLatin1String("://")) + 3;
    if (location.startsWith(QLatin1String("//"))) {
        return current.left(authorityStart - 2) + location;
    }
    if (location.startsWith(QLatin1Char('/'))) {
        qsizetype authorityEnd = current.size();
        for (const QChar mark : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
            const qsizetype at = current.indexOf(mark, authorityStart);
            if (at >= 0 && at < authorityEnd) {
                authorityEnd = at;
            }
        }
        return current.left(authorityEnd) + location;
    }
    // A relative path: the one case that needs the full rules.
    return QUrl(current).resolved(QUrl(location)).toString(QUrl::FullyEncoded);
}

// One call of PlainHttpClient::fetch over plain HTTP: the redirect chain up
// to its final answer, or up to a redirect to https, which the caller hands on.
class PlainTransfer {
public:
    // One of the two is filled: a response ends the fetch, a location means it goes on elsewhere.
    struct Outcome {
        std::optional<HttpResponse> response;
        QString secureLocation; // without a response: where to go on over TLS
    };

    // Keeps references to nearly all its arguments, so they must outlive the object. It serves one
    // run(): the deadline and the speed clock start here, and the lookup, the connection and all
    // redirects count towards them.
    PlainTransfer(const HttpOptions& options, const HostResolver& resolver, const std::atomic<bool>& aborted,
        UniqueFd& keptSocket, QByteArray& keptPeer, const QString& url, const HttpRequest& request, QIODevice& body,
        const HttpProgress& progress)
        : m_options(options)
        , m_resolver(resolver)
        , m_aborted(aborted)
        , m_keptSocket(keptSocket)
        , m_keptPeer(keptPeer)
        , m_url(url)
        , m_sentUrl(HttpClient::encodedLocation(url))
        , m_current(m_sentUrl)
        , m_request(request)
        , m_body(body)
        , m_progress(progress)
        , m_speed(options)
    {
        if (request.maxSeconds > 0) {
            m_deadline = Clock::now() + std::chrono::seconds(request.maxSeconds);
        }
    }

    // Each pass fetches one location. Only a redirect to another http location leads to a further
    // pass; the others return or throw.
    Outcome run()
    {
        for (int redirects = 0;; ++redirects) {
            QString why;
            const std::optional<Target> target = targetOf(m_current, why);
            if (!target) {
                throw error(why);
            }
            // Cleared for each hop, so an error before the next head does not carry the redirect's
            // status.
            m_status = 0;
            m_received = 0;
            const HttpResponseHead head = exchange(*target);
            m_status = head.status;
            if (isFollowedRedirect(head.status) && !head.location.isEmpty()) {
                const QString next = redirectTarget(m_current, head.location);
                if (next.isEmpty()) {
                    throw error(QStringLiteral("preusmerenje na adresu koja nije ni http ni https nije dozvoljeno (%1)")
                                    .arg(head.location));
                }
                // The count starts at 0: with a limit of 10 the tenth redirect is still followed
                // and the eleventh raises the error.
                if (redirects
                    >= std::min(m_options.maxRedirects < 0 ? RedirectCap : m_options.maxRedirects, RedirectCap)) {
                    throw error(QStringLiteral("preusmerenja su prešla najveći dozvoljeni broj (%1)")
                                    .arg(m_options.maxRedirects));
                }
                // Has to come before the next exchange, which can use the connection again only
                // when this body has been read to its end.
                skipBody(head);
                // Encoded again, since a Location may hold blanks or letters beyond ASCII;
                // triplets already in it stay.
                m_current = HttpClient::encodedLocation(next);
                if (isSecure(m_current)) {
                    return {std::nullopt, m_current};
                }
                continue;
            }
            HttpResponse response;
            response.status = head.status;
            response.etag = head.etag;
            response.lastModified = head.lastModified;
            response.date = HttpClient::httpDate(head.date);
            if (head.status == 206) {
                response.rangeStart = HttpClient::contentRangeStart(head.contentRange);
            }
            // A 304 to a request without conditions has nothing it could refer to and goes on to
            // the status error below.
            if (head.status == 304 && isConditional(m_request)) {
                keepOrClose(head);
                return {response, {}};
            }
            // An error page, or a redirect that could not be followed, is no download.
            if (!isSuccess(head.status)) {
                throw statusError(head);
            }
            if (m_request.answered) {
                m_request.answered(response);
            }
            response.contentLength = head.contentLength;
            // Lets a known size show before the first byte arrives. With neither size nor bytes
            // the reporter waits for the first delivery.
            m_progress.update(m_status, head.contentLength, 0);
            readBody(head, true);
            keepOrClose(head);
            m_progress.update(m_status, head.contentLength, m_received);
            m_progress.finish();
            return {response, {}};
        }
    }

private:
    // "<what>: <url>", naming the redirect target too when there was one.
    QString located(const QString& what) const
    {
        // Compared with the encoded form of the caller's location, so that encoding alone is not
        // reported as a redirect.
        return HttpClient::locatedText(what, m_url, m_current == m_sentUrl ? QString() : m_current);
    }

    HttpError error(const QString& what) const { return HttpError(located(what), m_status); }

    HttpError statusError(const HttpResponseHead& head) const
    {
        const QString what = head.reason.isEmpty() ? QStringLiteral("HTTP %1").arg(head.status)
                                                   : QStringLiteral("HTTP %1 %2").arg(head.status).arg(head.reason);
        return HttpError(located(what), head.status, head.retryAfter);
    }

    // The abort flag, the time cap and the least average speed.
    void checkLimits()
    {
        // The abort is looked at first, so that ending the program is not reported as a slow
        // server.
        if (m_aborted.load()) {
            throw error(QStringLiteral("Prenos je prekinut"));
        }
        if (Clock::now() >= m_deadline) {
            // Marked as slow, which also keeps exchange() from trying again on a new connection.
            throw HttpError::slow(
                located(QStringLiteral("prenos nije završen za %1 s; prekinut je").arg(m_request.maxSeconds)),
                m_status);
        }
        if (m_speed.enabled()) {
            // Only body bytes handed on are counted, so time spent on connecting and waiting for
            // the head weighs as zero bytes.
            const QString tooSlow = m_speed.check(m_received);
            if (!tooSlow.isEmpty()) {
                throw HttpError::slow(located(tooSlow), m_status);
            }
        }
    }

    // Until the socket is ready for `events`; false when `limit` came first.
    bool waitFor(int fd, short events, Clock::time_point limit = Clock::time_point::max())
    {
        for (;;) {
            checkLimits();
            int timeoutMs = WaitSliceMs;
            if (limit != Clock::time_point::max()) {
                // Rounded up: with 0.4 ms left a rounded-down 0 would report the limit as reached
                // too early.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now()).count();
                if (left <= 0) {
                    return false;
                }
                timeoutMs = static_cast<int>(std::min<qint64>(timeoutMs, left));
            }
            pollfd ready {fd, events, 0};
            const int result = ::poll(&ready, 1, timeoutMs);
            // Also true for an error or a hang-up on the socket; the caller's next call on it
            // finds out which.
            if (result > 0) {
                return true;
            }
            // A signal or the end of a slice leads back to the checks at the top.
            if (result < 0 && errno != EINTR) {
                throw error(systemErrorText(errno));
            }
        }
    }

    void connectTo(const Target& target)
    {
        // As libcurl's connect time-out: the name's lookup counts in it.
        const Clock::time_point limit = std::min(m_deadline,
            m_options.connectTimeoutMs > 0 ? Clock::now() + std::chrono::milliseconds(m_options.connectTimeoutMs)
                                           : Clock::time_point::max());
        HostResolver::Result resolved
            = m_resolver.resolve(target.host, target.port, limit, [this] { return m_aborted.load(); });
        switch (resolved.outcome) {
        case HostResolver::Result::Outcome::Found:
            break;
        case HostResolver::Result::Outcome::Stopped:
            throw error(QStringLiteral("Prenos je prekinut"));
        case HostResolver::Result::Outcome::TimedOut:
            // When it was the request's own time cap that ran out, this throws that error instead
            // of blaming the lookup.
            checkLimits();
            throw error(QStringLiteral("server %1 nije pronađen za %2 ms")
                            .arg(QString::fromUtf8(target.host))
                            .arg(m_options.connectTimeoutMs));
        case HostResolver::Result::Outcome::NotFound:
            throw error(
                QStringLiteral("server %1 nije pronađen (%2)")
                    .arg(QString::fromUtf8(target.host), QString::fromLocal8Bit(::gai_strerror(resolved.status))));
        }
        const HostResolver::Addresses addresses = std::move(resolved.addresses);
        int lastError = ECONNREFUSED;
        for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
            // Without blocking, connect, send and receive return at once and the waiting is left
            // to waitFor(), which can be broken off. Close-on-exec keeps the socket out of
            // programs started meanwhile.
            UniqueFd socket(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (!socket.valid()) {
                lastError = errno;
                continue;
            }
            if (::connect(socket.get(), address->ai_addr, address->ai_addrlen) != 0) {
                // A refusal moves on to the next address; the last failure is the one reported
                // when none is left.
                if (errno != EINPROGRESS) {
                    lastError = errno;
                    continue;
                }
                if (!waitFor(socket.get(), POLLOUT, limit)) {
                    throw error(QStringLiteral("veza sa serverom %1 (port %2) nije uspostavljena za %3 ms")
                                    .arg(QString::fromUtf8(target.host))
                                    .arg(target.port)
                                    .arg(m_options.connectTimeoutMs));
                }
                // A socket also becomes writable when its connection has failed, so SO_ERROR has
                // to tell which of the two happened.
                int failure = 0;
                socklen_t length = sizeof failure;
                if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
                    lastError = failure != 0 ? failure : errno;
                    continue;
                }
            }
            // Sends small writes at once instead of holding them back to be joined with later
            // ones.
            const int on = 1;
            ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            m_socket = std::move(socket);
            return;
        }
        throw error(QStringLiteral("veza sa serverom %1 (port %2) nije uspostavljena: %3")
                        .arg(QString::fromUtf8(target.host))
                        .arg(target.port)
                        .arg(systemErrorText(lastError)));
    }

    QByteArray requestText(const Target& target) const
    {
        QByteArray text = "GET " + target.pathAndQuery + " HTTP/1.1\r\nHost: " + target.hostHeader
            + "\r\nUser-Agent: " + HttpClient::userAgent() + "\r\nAccept: */*\r\n";
        const auto add = [&text](const char* name, const QString& value) {
            // A value that would end the header line or start another is not sent.
            if (!value.isEmpty() && HttpClient::isSendableHeaderValue(value)) {
                text += QByteArray(name) + ": " + value.toLatin1() + "\r\n";
            }
        };
        // Taken from the location of this hop, so credentials in the first location do not go
        // along to a redirect that names another server without them.
        if (!target.authorization.isEmpty()) {
            text += "Authorization: " + target.authorization + "\r\n";
        }
        add("If-None-Match", m_request.ifNoneMatch);
        add("If-Modified-Since", m_request.ifModifiedSince);
        if (m_request.rangeFrom >= 0) {
            // Open-ended: an offset of 1000 asks for "bytes=1000-", the rest of the file. If-Range
            // makes the server send the whole file with status 200 when it has changed since.
            text += "Range: bytes=" + QByteArray::number(m_request.rangeFrom) + "-\r\n";
            add("If-Range", m_request.ifRange);
        }
        return text + "\r\n";
    }

    // False when the connection turned out to be closed before anything was sent.
    bool sendAll(const QByteArray& text)
    {
        qsizetype sent = 0;
        while (sent < text.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; the signal sent
            // otherwise would end the program by default.
            const ssize_t written = ::send(
                m_socket.get(), text.constData() + sent, static_cast<size_t>(text.size() - sent), MSG_NOSIGNAL);
            if (written > 0) {
                sent += written;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitFor(m_socket.get(), POLLOUT);
            } else if (errno != EINTR) {
                // Typical of a kept connection the server has dropped. After a partial send the
                // same failure is thrown instead.
                if (sent == 0 && (errno == EPIPE || errno == ECONNRESET)) {
                    return false;
                }
                throw error(systemErrorText(errno));
            }
        }
        return true;
    }

    // Bytes into `into`, first those read ahead; 0 at the end of the stream.
    qint64 readSome(char* into, qint64 room)
    {
        // The read that completed the head may have brought the start of the body too; those bytes
        // come before any on the socket.
        if (m_ahead < m_readAhead.size()) {
            const qint64 count = std::min<qint64>(room, m_readAhead.size() - m_ahead);
            std::copy_n(m_readAhead.constData() + m_ahead, count, into);
            m_ahead += count;
            return count;
        }
        return receive(into, room);
    }

    // Bytes from the socket; 0 at the end of the stream.
    qint64 receive(char* into, qint64 room)
    {
        for (;;) {
            // Tries to read first and waits only when nothing is there, so a fast transfer spends
            // no poll call on each piece.
            const ssize_t count = ::recv(m_socket.get(), into, static_cast<size_t>(room), 0);
            if (count >= 0) {
                return count;
            }
            // This wait has no limit of its own; the abort flag, the time cap and the speed check
            // are what end it.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitFor(m_socket.get(), POLLIN);
            } else if (errno != EINTR) {
                throw error(systemErrorText(errno));
            }
        }
    }

    // More bytes at the end of the read-ahead; false at the end of the stream.
    bool readAhead()
    {
        // Drops the bytes already used, which moves the rest to the front. Positions found in the
        // buffer earlier are not valid after this call, so callers search again.
        if (m_ahead > 0) {
            m_readAhead.remove(0, m_ahead);
            m_ahead = 0;
        }
        const qsizetype had = m_readAhead.size();
        // Grown by a full step for the read and cut back below to what really came.
        m_readAhead.resize(had + ReadAheadBytes);
        qint64 count = 0;
        try {
            count = receive(m_readAhead.data() + had, ReadAheadBytes);
        } catch (const HttpError&) {
            // Only what was received stays: a reset before any answer must
            // read as nothing received, so a kept connection is replaced.
            m_readAhead.resize(had);
            throw;
        }
        m_readAhead.resize(had + count);
        return count > 0;
    }

    // One line without its end; nothing when the stream ends first.
    std::optional<QByteArray> readLine()
    {
        for (;;) {
            // The search comes before the length check and the next read, so a line already in the
            // buffer is returned without touching the socket.
            const qsizetype end = m_readAhead.indexOf('\n', m_ahead);
            if (end >= 0) {
                QByteArray line = m_readAhead.mid(m_ahead, end - m_ahead);
                m_ahead = end + 1;
                if (line.endsWith('\r')) {
                    line.chop(1);
                }
                return line;
            }
            if (m_readAhead.size() - m_ahead > MaxLineBytes) {
                throw error(QStringLiteral("red u odgovoru servera je predugačak"));
            }
            if (!readAhead()) {
                return std::nullopt;
            }
        }
    }

    // The head up to its empty line; nothing when the stream ended before its first byte.
    std::optional<QByteArray> readHead()
    {
        for (;;) {
            qsizetype end = m_readAhead.indexOf("\r\n\r\n", m_ahead);
            qsizetype skip = 4;
            // Some servers end lines with a bare line feed. Whichever empty line comes first ends
            // the head, so one inside the body is not mistaken for it.
            const qsizetype bare = m_readAhead.indexOf("\n\n", m_ahead);
            if (bare >= 0 && (end < 0 || bare < end)) {
                end = bare;
                skip = 2;
            }
            if (end >= 0) {
                QByteArray head = m_readAhead.mid(m_ahead, end - m_ahead);
                // What follows stays in the read-ahead: the body's first bytes, or the next head
                // after an interim answer.
                m_ahead = end + skip;
                return head;
            }
            if (m_readAhead.size() - m_ahead > MaxHeadBytes) {
                throw error(QStringLiteral("zaglavlje odgovora servera je predugačko"));
            }
            // Noted before the read, which rearranges the buffer. It tells a connection closed in
            // silence, which may be tried again, from one cut within a head.
            const bool nothingYet = m_readAhead.size() == m_ahead;
            if (!readAhead()) {
                if (nothingYet) {
                    return std::nullopt;
                }
                throw error(QStringLiteral("veza je prekinuta usred zaglavlja odgovora"));
            }
        }
    }

    // Sends the request and reads the final head (interim 1xx answers skipped).
    // A kept connection the server has closed meanwhile is replaced once.
    HttpResponseHead exchange(const Target& target)
    {
        m_peer = target.peer();
        bool reused = false;
        // A connection is used again only for the same host and port, and only when nothing waits
        // on it.
        if (m_keptSocket.valid() && m_keptPeer == m_peer && isIdle(m_keptSocket.get())) {
            // Moved out of the client's keeping, so a transfer that fails midway leaves no
            // half-read connection for the next one.
            m_socket = std::move(m_keptSocket);
            reused = true;
        } else {
            m_keptSocket.reset();
            m_socket.reset();
            connectTo(target);
        }
        // Whatever is left from an earlier hop belongs to another answer.
        m_readAhead.clear();
        m_ahead = 0;
        const QByteArray text = requestText(target);
        // Runs at most twice: the second pass has a new connection and `reused` is false, so any
        // further failure is thrown.
        for (;;) {
            std::optional<QByteArray> headText;
            try {
                if (sendAll(text)) {
                    headText = readHead();
                }
            } catch (const HttpError& failure) {
                // Only a kept connection that failed before any answer is tried again.
                if (!reused || failure.tooSlow() || m_aborted.load() || !m_readAhead.isEmpty()) {
                    throw;
                }
            }
            if (!headText) {
                if (!reused) {
                    throw error(QStringLiteral("server je zatvorio vezu bez odgovora"));
                }
                reused = false;
                m_socket.reset();
                m_readAhead.clear();
                m_ahead = 0;
                connectTo(target);
                continue;
            }
            for (;;) {
                QString why;
                const std::optional<HttpResponseHead> head = HttpResponseHead::parse(*headText, why);
                if (!head) {
                    throw error(why);
                }
                // 100 and 103 announce that the real answer follows. 101 would switch the
                // protocol, which was not asked for, so it is returned as final and ends as a
                // status error.
                if (head->status >= 200 || head->status == 101) {
                    return *head;
                }
                headText = readHead();
                if (!headText) {
                    throw error(QStringLiteral("server je zatvorio vezu bez odgovora"));
                }
            }
        }
    }

    static bool isIdle(int fd)
    {
        // Readable while idle means closed by the server, or bytes nobody asked for.
        pollfd ready {fd, POLLIN, 0};
        // The zero timeout makes this a look, not a wait. A poll that fails also counts as not
        // idle, and a new connection is made.
        return ::poll(&ready, 1, 0) == 0;
    }

    void deliver(const char* data, qint64 count)
    {
        const qint64 written = m_body.write(data, count);
        // A short write, as on a full disk, ends the transfer; going on would leave a gap in the
        // file.
        if (written != count) {
            throw error(QStringLiteral("Upis preuzetih podataka nije uspeo (%1)").arg(m_body.errorString()));
        }
        // Counted before the report and the checks, so both see these bytes.
        m_received += count;
        m_progress.update(m_status, m_contentLength, m_received);
        checkLimits();
    }

    // Does not return: callers read their optional line right after the call that would have
    // thrown for a missing one.
    void truncated()
    {
        throw error(QStringLiteral("veza je prekinuta pre kraja sadržaja (stiglo je %1 bajtova)").arg(m_received));
    }

    // `count` bytes, or up to the end of the stream for -1.
    void copy(qint64 count, bool keep)
    {
        // 3000 bytes get a buffer of 3000, 5 MB one of 512 KiB, and an unknown size 64 KiB. A
        // count of 0 is raised to 1 here, but the loop below then does not run.
        const qint64 size = count >= 0 ? std::clamp<qint64>(count, 1, ReceiveBufferSize) : UnknownSizeBufferSize;
        // Grows only, so the chunks of one body share the buffer.
        if (static_cast<qint64>(m_buffer.size()) < size) {
            m_buffer.resize(static_cast<std::size_t>(size));
        }
        qint64 left = count;
        while (left != 0) {
            // Asks for no more than is left, so that bytes after the body or chunk stay for
            // whoever reads next.
            const qint64 room = left > 0 ? std::min<qint64>(left, size) : size;
            const qint64 got = readSome(m_buffer.data(), room);
            if (got == 0) {
                // Without a count the close is the regular end; with one it means the rest is
                // missing.
                if (count < 0) {
                    return;
                }
                truncated();
            }
            if (keep) {
                deliver(m_buffer.data(), got);
            } else {
                checkLimits();
            }
            // Stays at -1 for an unknown size, which keeps the loop going until the stream ends.
            left -= left > 0 ? got : 0;
        }
    }

    void readBody(const HttpResponseHead& head, bool keep)
    {
        // The reporter gets this with every piece; it is -1 for a chunked body, shown as an
        // unknown size.
        m_contentLength = head.contentLength;
        if (!head.hasBody()) {
            return;
        }
        if (!head.chunked) {
            copy(head.contentLength, keep);
            return;
        }
        // "5", "hello", "0" and an empty line, each with its line end, are one chunk of five
        // bytes, the closing chunk and an empty trailer.
        for (;;) {
            const std::optional<QByteArray> line = readLine();
            if (!line) {
                truncated();
            }
            const std::optional<qint64> size = httpChunkSize(*line);
            if (!size) {
                throw error(QStringLiteral("odgovor servera ima neispravan deo sadržaja"));
            }
            if (*size == 0) {
                break;
            }
            copy(*size, keep);
            const std::optional<QByteArray> end = readLine();
            // A chunk is followed by a line end of its own. Anything else there means the sizes
            // and the data are out of step, and what follows could not be read as a size.
            if (!end || !end->isEmpty()) {
                truncated();
            }
        }
        // The trailer, up to its empty line.
        for (int lines = 0;; ++lines) {
            const std::optional<QByteArray> line = readLine();
            // The limit keeps a server from sending trailer lines without end.
            if (!line || lines > 100) {
                truncated();
            }
            if (line->isEmpty()) {
                return;
            }
        }
    }

    void skipBody(const HttpResponseHead& head)
    {
        // Opening a new connection costs less than reading a long body nobody wants. When
        // keepAlive holds and the body is not chunked, parse() has made sure its length is known,
        // so the read below does not run to the close.
        if (!head.keepAlive || head.chunked || head.contentLength > MaxSkippedBytes) {
            m_socket.reset();
            return;
        }
        readBody(head, false);
        keepOrClose(head);
    }

    // The connection stays for the next call when the answer ended where its
    // framing said and nothing else came.
    void keepOrClose(const HttpResponseHead& head)
    {
        // Left-over bytes would be taken for the start of the next answer, so such a connection is
        // closed.
        if (head.keepAlive && m_ahead == m_readAhead.size() && m_socket.valid()) {
            m_keptSocket = std::move(m_socket);
            m_keptPeer = m_peer;
        }
        // Closes the socket when it was not kept; after the move there is nothing left in it.
        m_socket.reset();
    }

    const HttpOptions& m_options;
    const HostResolver& m_resolver;
    const std::atomic<bool>& m_aborted;
    // These two belong to the client and outlast the transfer; they change only while the client's
    // lock is held.
    UniqueFd& m_keptSocket;
    QByteArray& m_keptPeer;
    const QString& m_url;
    // Declared before m_current, which is initialised from it.
    const QString m_sentUrl;
    QString m_current; // the location being fetched, encoded
    const HttpRequest& m_request;
    QIODevice& m_body;
    HttpProgressReporter m_progress;
    HttpSpeedGuard m_speed;
    Clock::time_point m_deadline = Clock::time_point::max(); // of maxSeconds
    UniqueFd m_socket;
    QByteArray m_peer; // whom m_socket reaches
    // Bytes received but not all used: those before m_ahead are spent, the rest are still to be
    // read.
    QByteArray m_readAhead;
    qsizetype m_ahead = 0;
    std::vector<char> m_buffer;
    int m_status = 0; // of the answer being read; 0 before it came
    qint64 m_received = 0; // of its body
    qint64 m_contentLength = -1;
};

} // namespace

// Without `secure`, a CurlHttpClient with the same options takes the https and proxy transfers.
PlainHttpClient::PlainHttpClient(HttpOptions options, std::unique_ptr<HttpClient> secure, HostResolver resolver)
    : m_options(std::move(options))
    , m_secure(secure ? std::move(secure) : std::make_unique<CurlHttpClient>(m_options))
    , m_resolver(std::move(resolver))
{
}

PlainHttpClient::~PlainHttpClient() = default;

void PlainHttpClient::abort()
{
    // Does not take the lock, which the running transfer holds until its end; the transfer sees
    // the flag at its next check, while waiting within about one slice. Nothing here clears it, so
    // later fetches are refused as well.
    m_aborted.store(true);
    m_secure->abort();
}

HttpResponse PlainHttpClient::get(const QString& url, QIODevice& body, const HttpProgress& progress)
{
    return fetch(url, HttpRequest {}, body, progress);
}

HttpResponse PlainHttpClient::fetch(
    const QString& url, const HttpRequest& request, QIODevice& body, const HttpProgress& progress)
{
    if (!body.isWritable()) {
        throw HttpError(QStringLiteral("Upis preuzetih podataka nije uspeo (fajl nije otvoren za upis): %1").arg(url));
    }
    // Looked at on each call, so a proxy set while the program runs counts from the next fetch on.
    // A location with any other scheme goes on and is refused when it is taken apart.
    if (isSecure(url) || proxyIsSet()) {
        return m_secure->fetch(url, request, body, progress);
    }
    HttpClient::refuseUnconditionalRange(request, url);
    QString secureLocation;
    {
        // Held only for the plain part: the scope ends before the https transfer, which would
        // otherwise keep other plain transfers waiting.
        const std::lock_guard turn(m_busy);
        // Asked after the lock is taken, since the abort may have come while waiting for it.
        if (m_aborted.load()) {
            throw HttpError(QStringLiteral("Prenos je prekinut: %1").arg(url));
        }
        PlainTransfer transfer(m_options, m_resolver, m_aborted, m_socket, m_peer, url, request, body, progress);
        PlainTransfer::Outcome outcome = transfer.run();
        if (outcome.response) {
            return *outcome.response;
        }
        secureLocation = outcome.secureLocation;
    }
    // The request goes on whole, conditions included. Nothing has been written to `body` or
    // reported as progress yet, because redirect bodies are skipped, so the second client starts
    // afresh.
    return m_secure->fetch(secureLocation, request, body, progress);
}

} // namespace vz
