/*
 * Reads the text of an HTTP/1.x answer's head into a struct, and the size line of a chunk into a
 * number. The parser checks the status line first, then goes through the header lines once, and
 * settles only at the end how the body ends and whether the connection can be used again. The
 * helpers work on views into the caller's bytes; text that is kept is copied into strings.
 */
#include "platform/http/HttpResponseHead.h"

#include "platform/DecimalDigits.h"

namespace vz {

namespace {

// A download is never larger than this; a size past it is a broken answer.
constexpr qint64 MaxBodyBytes = qint64 {1} << 50;
// Longer values are cut here, not refused.
constexpr qsizetype MaxHeaderValueChars = 1024;

// Lines are cut at the line feed, so a carriage return can be left at the end; it is removed there
// along with the blanks.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.chop(1);
    }
    return text;
}

// Only `text` is lowered, and only in ASCII, so `lower` must already be lower-case or nothing with
// letters will match.
bool equalsLower(QByteArrayView text, QByteArrayView lower)
{
    if (text.size() != lower.size()) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// Whether a comma-separated list holds `token` (case-insensitive).
bool listHas(QByteArrayView list, QByteArrayView token)
{
    while (!list.isEmpty()) {
        const qsizetype comma = list.indexOf(',');
        const QByteArrayView item = trimmed(comma < 0 ? list : list.first(comma));
        if (equalsLower(item, token)) {
            return true;
        }
        list = comma < 0 ? QByteArrayView() : list.sliced(comma + 1);
    }
    return false;
}

// The last item of a comma-separated list.
QByteArrayView lastItem(QByteArrayView list)
{
    const qsizetype comma = list.lastIndexOf(',');
    return trimmed(comma < 0 ? list : list.sliced(comma + 1));
}

// Latin-1 turns each byte into one character, so no byte sequence a server sends can make this
// fail.
QString text(QByteArrayView value)
{
    return QString::fromLatin1(value.first(qMin(value.size(), MaxHeaderValueChars)));
}

} // namespace

std::optional<HttpResponseHead> HttpResponseHead::parse(QByteArrayView head, QString& why)
{
    HttpResponseHead answer;
    const qsizetype firstEnd = head.indexOf('\n');
    const QByteArrayView statusLine = trimmed(firstEnd < 0 ? head : head.first(firstEnd));
    // "HTTP/1.1 200 OK": the version, a blank, three digits, maybe a reason.
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine[8] != ' '
        || (statusLine.size() > 12 && statusLine[12] != ' ')) {
        why = QStringLiteral("odgovor servera nije HTTP/1.x odgovor");
        return std::nullopt;
    }
    // In "HTTP/1.1 200 OK" position 7 holds the minor version, 8 the blank and 9 to 11 the status.
    // The length test above makes these reads, and sliced(12) below, stay inside the line even
    // without a reason.
    const std::optional<qint64> status = decimalDigits(statusLine.sliced(9, 3), 3);
    if (!status || *status < 100) {
        why = QStringLiteral("odgovor servera nema ispravan status");
        return std::nullopt;
    }
    answer.status = static_cast<int>(*status);
    answer.reason = text(trimmed(statusLine.sliced(12)));
    const bool http10 = statusLine[7] == '0';
    // HTTP/1.1 keeps a connection open unless told otherwise, HTTP/1.0 closes it unless told
    // otherwise; the Connection header below can change either.
    answer.keepAlive = !http10;

    QByteArrayView rest = firstEnd < 0 ? QByteArrayView() : head.sliced(firstEnd + 1);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            // A folded or broken line carries nothing this program reads.
            continue;
        }
        const QByteArrayView name = trimmed(line.first(colon));
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (equalsLower(name, "content-length")) {
            const std::optional<qint64> length = decimalDigits(value, 18);
            // The same length sent twice is accepted; a second, different one would leave the end
            // of the body open to two readings and refuses the whole answer.
            if (!length || *length > MaxBodyBytes || (answer.contentLength >= 0 && answer.contentLength != *length)) {
                why = QStringLiteral("odgovor servera ima neispravnu dužinu sadržaja");
                return std::nullopt;
            }
            answer.contentLength = *length;
        } else if (equalsLower(name, "transfer-encoding")) {
            // Chunked has to be the outermost coding to mark the body's end, so only the last item
            // counts: "gzip, chunked" is chunked, "chunked, gzip" is not.
            answer.chunked = equalsLower(lastItem(value), "chunked");
            if (!answer.chunked) {
                // Only chunked ends where its own framing says; anything else runs to the close.
                answer.keepAlive = false;
            }
        } else if (equalsLower(name, "connection")) {
            if (listHas(value, "close")) {
                answer.keepAlive = false;
            } else if (http10 && listHas(value, "keep-alive")) {
                answer.keepAlive = true;
            }
        } else if (equalsLower(name, "location")) {
            // When one of these text headers is repeated, its last line wins.
            answer.location = text(value);
        } else if (equalsLower(name, "etag")) {
            answer.etag = text(value);
        } else if (equalsLower(name, "last-modified")) {
            answer.lastModified = text(value);
        } else if (equalsLower(name, "retry-after")) {
            answer.retryAfter = text(value);
        } else if (equalsLower(name, "content-range")) {
            answer.contentRange = text(value);
        } else if (equalsLower(name, "date")) {
            answer.date = text(value);
        }
    }
    // Decided after the loop, because the length and the transfer coding can come in either order.
    if (answer.chunked) {
        // A chunked body ends by its own framing, whatever a length says.
        answer.contentLength = -1;
    } else if (answer.hasBody() && answer.contentLength < 0) {
        answer.keepAlive = false; // the body runs to the close
    }
    return answer;
}

std::optional<qint64> httpChunkSize(QByteArrayView line)
{
    const qsizetype extension = line.indexOf(';');
    const QByteArrayView digits = trimmed(extension < 0 ? line : line.first(extension));
    // Twelve hex digits are 48 bits, so the sum below cannot overflow a qint64. Leading zeros
    // count towards the twelve.
    if (digits.isEmpty() || digits.size() > 12) {
        return std::nullopt;
    }
    qint64 size = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // "1a2b" runs through 1, 26 and 418 to 6699.
        size = size * 16 + digit;
    }
    return size;
}

} // namespace vz
