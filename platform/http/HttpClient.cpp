/*
 * Holds what the HTTP clients share: the error type, default versions of the conditional and text
 * requests built on get(), and helpers for locations and header values. The helpers keep no state.
 * They prepare what is sent (encoded locations, checked validators) and read what comes back
 * (dates, Retry-After, Content-Range), reporting unreadable input as an empty or negative result
 * rather than an exception; only the check for a range without a validator throws.
 */
#include "platform/http/HttpClient.h"

#include "platform/BuildVersion.h"

#include <QBuffer>
#include <QStringDecoder>

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

#include <utility>

namespace vz {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

HttpError::HttpError(const QString& message, int status, QString retryAfter)
    : Error(message)
    , m_status(status)
    , m_retryAfter(std::move(retryAfter))
{
}

HttpError HttpError::slow(const QString& message, int status)
{
    HttpError error(message, status);
    error.m_tooSlow = true;
    return error;
}

HttpResponse HttpClient::fetch(const QString& url, const HttpRequest&, QIODevice& body, const HttpProgress& progress)
{
    return get(url, body, progress);
}

// Collects the whole body in memory before decoding it, so it suits small texts; a failed transfer
// leaves through get()'s exception.
QString HttpClient::getText(const QString& url)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    get(url, buffer);
    buffer.close();
    // The decoder drops a leading byte-order mark, which would hide the first character.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

const char* HttpClient::userAgent()
{
    // Static, so the returned pointer stays valid after the call.
    static const QByteArray agent = QByteArray("VazaZezaduz/") + buildVersion();
    return agent.constData();
}

QString HttpClient::withScheme(const QString& location)
{
    // Only these two are ever fetched; anything else (no scheme, "ftp://", ...)
    // is taken as a host name, as the Windows program always did.
    if (location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        return location;
    }
    return QStringLiteral("http://") + location;
}

QString HttpClient::encodedLocation(const QString& location)
{
    // The host is left to the HTTP library; only the path, query and
    // fragment can carry a file's name.
    const qsizetype schemeEnd = location.indexOf(QLatin1String("://"));
    const qsizetype hostStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype pathStart = location.size();
    for (const QChar mark : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = location.indexOf(mark, hostStart);
        if (at >= 0 && at < pathStart) {
            pathStart = at;
        }
    }

    const QByteArray rest = location.mid(pathStart).toUtf8();
    QByteArray encoded;
    encoded.reserve(rest.size());
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char c = rest.at(i);
        const auto byte = static_cast<unsigned char>(c);
        const bool isTriplet
            = c == '%' && i + 2 < rest.size() && isHexDigit(rest.at(i + 1)) && isHexDigit(rest.at(i + 2));
        // A "%" is kept only before two hex digits: "/a b%2Fc%zz" becomes "/a%20b%2Fc%25zz".
        // Encoding the result again changes nothing, since every "%" in it now starts a triplet.
        if (byte > 0x20 && byte < 0x7F && (c != '%' || isTriplet)) {
            encoded.append(c);
        } else {
            static constexpr char digits[] = "0123456789ABCDEF";
            encoded.append('%');
            encoded.append(digits[byte >> 4]);
            encoded.append(digits[byte & 0x0F]);
        }
    }
    return location.left(pathStart) + QString::fromLatin1(encoded);
}

std::optional<qint64> HttpClient::retryAfterSeconds(const QString& value, const QDateTime& now)
{
    const QString text = value.trimmed();
    if (text.isEmpty() || text.size() > 64) {
        return std::nullopt;
    }
    bool digits = true;
    for (const QChar c : text) {
        digits = digits && c >= u'0' && c <= u'9';
    }
    if (digits) {
        // Beyond any cap a caller puts on it; also keeps the number in range.
        return text.size() > 9 ? 999999999 : text.toLongLong();
    }
    const QDateTime when = httpDate(text);
    if (!when.isValid()) {
        return std::nullopt;
    }
    // The clocks of server and caller may differ, so a date already past means no wait rather than
    // a negative one.
    return std::max<qint64>(0, now.secsTo(when));
}

bool HttpClient::isSendableHeaderValue(const QString& value)
{
    // CR and LF lie below 0x20 and are refused with the other control characters. An empty value
    // is refused too, so callers need no separate test for a missing one.
    return !value.isEmpty() && std::all_of(value.cbegin(), value.cend(), [](QChar c) {
        return c == QLatin1Char('\t') || (c.unicode() >= 0x20 && c.unicode() < 0x7f);
    });
}

void HttpClient::refuseUnconditionalRange(const HttpRequest& request, const QString& url)
{
    // An offset of 0 is a range as well; only a negative one means the whole body was asked for.
    if (request.rangeFrom >= 0 && !isSendableHeaderValue(request.ifRange)) {
        throw HttpError(QStringLiteral("nastavak preuzimanja bez ispravnog validatora nije dozvoljen: %1").arg(url));
    }
}

QString HttpClient::locatedText(const QString& what, const QString& url, const QString& reached)
{
    if (reached.isEmpty() || reached == url) {
        // Both values go into one arg() call, which fills the places in a single pass; with
        // chained calls a "%20" inside the location could be taken for a place marker.
        return QStringLiteral("%1: %2").arg(what, url);
    }
    return QStringLiteral("%1: %2 (preusmereno na %3)").arg(what, url, reached);
}

QDateTime HttpClient::httpDate(const QString& value)
{
    const QString text = value.trimmed();
    if (text.size() != 29) {
        return {};
    }
    // "Sun, 06 Nov 1994 08:49:37 GMT", the form every server sends now. Date
    // and time apart: read as one, a UTC time could fall into a local gap.
    const QDate date = QLocale::c().toDate(text.mid(5, 11), QStringLiteral("dd MMM yyyy"));
    const QTime time = QTime::fromString(text.mid(17, 8), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid() || !text.endsWith(QLatin1String(" GMT"))) {
        return {};
    }
    return QDateTime(date, time, QTimeZone::utc());
}

qint64 HttpClient::contentRangeStart(const QString& contentRange)
{
    static const QLatin1String unit("bytes ");
    if (!contentRange.startsWith(unit, Qt::CaseInsensitive)) {
        return -1;
    }
    const qsizetype dash = contentRange.indexOf(QLatin1Char('-'), unit.size());
    bool ok = false;
    const qint64 start = contentRange.mid(unit.size(), dash - unit.size()).trimmed().toLongLong(&ok);
    return dash > 0 && ok && start >= 0 ? start : -1;
}

} // namespace vz
