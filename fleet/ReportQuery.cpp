/*
 * Turns what a client sent as a URL query, or a log line that holds such a request, into a
 * customer, a message and a verdict. Data runs from parseNginxReportLine, which undoes the log's
 * escaping but leaves the percent-encoding in place, to parseReportQuery, which splits the pairs,
 * decodes them and checks the digest. splitReportText then separates the customer from the
 * message. The functions share no state, and malformed input comes back as a verdict or an empty
 * optional.
 */
#include "fleet/ReportQuery.h"

#include <QCryptographicHash>

namespace vz::fleet {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Percent-decoding; "+" stays "+", as the program never sends it for a blank.
QByteArray percentDecoded(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is decoded only when both hex digits are there: "%41" gives 4 * 16 + 1 = 65,
        // an "A". A cut or malformed one such as "%4" at the end is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// nginx writes a '"', a backslash and bytes outside printable ASCII as \xHH.
QByteArray nginxUnescaped(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The same rule with one character more to look ahead: "\x22" gives 2 * 16 + 2 = 34, the
        // double quote.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexValue(text[i + 2]) >= 0
            && hexValue(text[i + 3]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

ReportText splitReportText(const QString& text)
{
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close > 0) {
            QString message = text.mid(close + 1);
            if (message.startsWith(QLatin1Char(' '))) {
                message.remove(0, 1);
            }
            // For "[7] New" the bracket closes at 2, so one character from position 1 is the
            // customer. "[]" gives an empty customer but still loses its brackets.
            return {text.mid(1, close - 1), message};
        }
    }
    return {QString(), text};
}

ParsedQuery parseReportQuery(const QByteArray& query)
{
    ParsedQuery parsed;
    // An oversized query keeps the default verdict, so callers see NoText, the same as for a
    // missing or empty txt.
    if (query.size() > MaxQueryBytes) {
        return parsed;
    }
    std::optional<QByteArray> txt;
    std::optional<QByteArray> mid;
    // The split comes before the decoding, so an encoded "%26" inside a value doesn't end its
    // pair.
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // The first of a repeated key counts, as a PHP script reading $_GET would not: one rule, stated.
        if (key == "txt" && !txt) {
            txt = percentDecoded(value);
        } else if (key == "mid" && !mid) {
            mid = percentDecoded(value);
        }
    }
    if (!txt || txt->isEmpty()) {
        return parsed;
    }
    const QString text = QString::fromUtf8(*txt);
    parsed.text = splitReportText(text);
    // The digest covers the decoded bytes, not the QString: fromUtf8 replaces invalid sequences,
    // so encoding the text again could give other bytes. The text is already set here, so a
    // mismatch still carries it.
    const QByteArray expected = QCryptographicHash::hash(*txt, QCryptographicHash::Md5).toHex();
    parsed.verdict = mid && mid->toLower() == expected ? QueryVerdict::Accepted : QueryVerdict::DigestMismatch;
    return parsed;
}

std::optional<LoggedRequest> parseNginxReportLine(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    const qsizetype firstBlank = trimmed.indexOf(' ');
    if (firstBlank <= 0) {
        return std::nullopt;
    }
    const qsizetype secondBlank = trimmed.indexOf(' ', firstBlank + 1);
    // A missing second blank is -1 and fails the first test. The size test leaves room for two
    // separate quotes, so one quote can't serve as both the opening and the closing one.
    if (secondBlank <= firstBlank + 1 || trimmed.size() < secondBlank + 3 || trimmed[secondBlank + 1] != '"'
        || !trimmed.endsWith('"')) {
        return std::nullopt;
    }
    LoggedRequest request;
    request.at = QDateTime::fromString(QString::fromLatin1(trimmed.left(firstBlank)), Qt::ISODate);
    if (!request.at.isValid()) {
        return std::nullopt;
    }
    request.at = request.at.toUTC();
    request.source = QString::fromLatin1(trimmed.mid(firstBlank + 1, secondBlank - firstBlank - 1));
    // With 30 characters and the second blank at 20, the URI starts at 22 and is 30 - 20 - 3 = 7
    // long, which leaves out the closing quote at 29.
    const QByteArray uri = nginxUnescaped(trimmed.mid(secondBlank + 2, trimmed.size() - secondBlank - 3));
    const qsizetype question = uri.indexOf('?');
    if (question < 0 || !uri.left(question).endsWith("/writelogfile.php")) {
        return std::nullopt;
    }
    request.query = uri.mid(question + 1);
    return request;
}

} // namespace vz::fleet
