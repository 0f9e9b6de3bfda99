/*
 * Strict readers for the lines and values of small signed text files; input outside the accepted
 * form gives false or nothing, never a corrected value. The functions keep no state.
 * SignedEnvelope splits a text with lines, passes each line it reads through printable and then
 * hands the values to the others.
 */
#include "discovery/SignedText.h"

#include <QTimeZone>

namespace vz::signedtext {

namespace {

constexpr qsizetype ShownValueLength = 80;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool isHex(const QByteArray& text, qsizetype digits)
{
    if (text.size() != digits) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::optional<qint64> wholeNumber(const QByteArray& text, qsizetype maxDigits)
{
    // "0" passes and "007" does not. The length test also guards the arithmetic below: 18 digits
    // fit in qint64 while 19 may not, so maxDigits has to stay at 18 or less.
    if (text.isEmpty() || text.size() > maxDigits || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const char c : text) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<QDateTime> utcTime(const QByteArray& text)
{
    static constexpr char Pattern[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != qsizetype(sizeof Pattern - 1)) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        // In the pattern d means a digit and the rest stands for itself. 2026-02-30 gets through
        // here and is refused by the validity test after parsing.
        if (Pattern[i] == 'd' ? !isDigit(text[i]) : text[i] != Pattern[i]) {
            return std::nullopt;
        }
    }
    // Date and time apart: read as one, a UTC time could fall into a local
    // daylight-saving gap.
    const QDate date = QDate::fromString(QString::fromLatin1(text.left(10)), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(QString::fromLatin1(text.mid(11, 8)), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<QByteArray> base64Of(const QByteArray& text, qsizetype size)
{
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the result again refuses other spellings of the same bytes, such as unused bits set
    // in the last symbol.
    if (!decoded || decoded.decoded.size() != size || decoded.decoded.toBase64() != text) {
        return std::nullopt;
    }
    return decoded.decoded;
}

QString shown(const QByteArray& value)
{
    const QString text = QString::fromLatin1(value.left(ShownValueLength));
    return value.size() > ShownValueLength ? text + QStringLiteral("…") : text;
}

bool printable(const QByteArray& line)
{
    for (const char c : line) {
        // Bytes from 0x80 up are refused whether char is signed (negative, so below 0x20) or
        // unsigned.
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

QList<QByteArray> lines(const QByteArray& text, qsizetype maxLines)
{
    QList<QByteArray> result;
    // A final LF starts no further line: a text of one line and LF gives one entry, with a second
    // LF two.
    for (qsizetype start = 0; start < text.size() && result.size() <= maxLines;) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) {
            end = text.size();
        }
        QByteArray line = text.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        result.append(line);
    }
    return result;
}

} // namespace vz::signedtext
