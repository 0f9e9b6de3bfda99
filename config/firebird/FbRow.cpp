/*
 * Reads the fields of one output message, the current row, and converts them to text, integers and
 * dates. The constructor copies the column layout into a list of FieldInfo and allocates a buffer
 * for one row; whoever fetches writes into it through data(), and each fetch overwrites the row
 * before. The converters test for NULL first, then branch on the column's type and take the raw
 * value from its offset. They do not check the index. BLOB content comes through the callback the
 * caller passes in.
 */
#include "config/firebird/FbRow.h"

#include "config/firebird/FbStatus.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vz::fb {

namespace {

// OCTETS columns hold plain bytes, so they are read as Latin-1, where each byte becomes one
// character and none is lost.
constexpr unsigned CharSetOctets = 1;

qint64 powerOfTen(int exponent)
{
    qint64 value = 1;
    for (int i = 0; i < exponent; ++i) {
        value *= 10;
    }
    return value;
}

// NUMERIC/DECIMAL values travel as integers with a negative scale.
QString scaledText(qint64 value, int scale)
{
    if (scale >= 0) {
        return QString::number(value * powerOfTen(scale));
    }
    const auto divisor = static_cast<quint64>(powerOfTen(-scale));
    // Works on the unsigned magnitude, because negating the smallest qint64 as a signed number
    // would overflow. The sign is put in front by hand, since an integer part of 0 cannot carry
    // it: -5 at scale -2 gives "-", "0", "." and 5 padded to "05", that is "-0.05".
    const quint64 magnitude = value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    QString text = value < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / divisor);
    text += u'.';
    text += QString::number(magnitude % divisor).rightJustified(-scale, u'0');
    return text;
}

// Rounds halves away from zero, as std::llround does for the floating types. Half the divisor is
// added before the division cuts off the rest: at scale -2, 1249 gives 1299 / 100 = 12 and 1250
// gives 1300 / 100 = 13. Negative values are flipped first, so -1250 gives -13.
qint64 roundScaled(qint64 value, int scale)
{
    if (scale >= 0) {
        return value * powerOfTen(scale);
    }
    const qint64 divisor = powerOfTen(-scale);
    const qint64 half = divisor / 2;
    return value < 0 ? -((-value + half) / divisor) : (value + half) / divisor;
}

// The column's type as its CREATE TABLE says it, for whoever mends the schema.
QString typeName(unsigned type)
{
    switch (type) {
    case SQL_TEXT:
        return QStringLiteral("CHAR");
    case SQL_VARYING:
        return QStringLiteral("VARCHAR");
    case SQL_SHORT:
        return QStringLiteral("SMALLINT");
    case SQL_LONG:
        return QStringLiteral("INTEGER");
    case SQL_INT64:
        return QStringLiteral("BIGINT");
    case SQL_FLOAT:
        return QStringLiteral("FLOAT");
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QStringLiteral("DOUBLE PRECISION");
    case SQL_BOOLEAN:
        return QStringLiteral("BOOLEAN");
    case SQL_TYPE_DATE:
        return QStringLiteral("DATE");
    case SQL_TYPE_TIME:
        return QStringLiteral("TIME");
    case SQL_TIMESTAMP:
        return QStringLiteral("TIMESTAMP");
    case SQL_BLOB:
        return QStringLiteral("BLOB");
    case SQL_ARRAY:
        return QStringLiteral("ARRAY");
    default:
        return QString::number(type);
    }
}

QString typeError(const FieldInfo& field, const QString& wanted)
{
    return QStringLiteral("Polje %1 (tip %2) ne može da se pročita kao %3.")
        .arg(field.name, typeName(field.type), wanted);
}

} // namespace

QDate decodeDate(ISC_DATE date)
{
    unsigned year = 0, month = 0, day = 0;
    util()->decodeDate(date, &year, &month, &day);
    return QDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

// Drops what QTime cannot hold: 1234 fractions become 123 ms, and encodeTime() turns those into
// 1230.
QTime decodeTime(ISC_TIME time)
{
    unsigned hours = 0, minutes = 0, seconds = 0, fractions = 0;
    util()->decodeTime(time, &hours, &minutes, &seconds, &fractions);
    // Fractions are tenths of a millisecond.
    return QTime(static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds),
        static_cast<int>(fractions / 10));
}

ISC_DATE encodeDate(QDate date)
{
    return util()->encodeDate(
        static_cast<unsigned>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

ISC_TIME encodeTime(QTime time)
{
    return util()->encodeTime(static_cast<unsigned>(time.hour()), static_cast<unsigned>(time.minute()),
        static_cast<unsigned>(time.second()), static_cast<unsigned>(time.msec()) * 10);
}

// m_metadata holds the reference before anything else runs, so it is released even when reading
// the layout throws.
FbRow::FbRow(Firebird::IMessageMetadata* metadata)
    : m_metadata(metadata)
{
    call([&](auto* st) {
        const unsigned count = m_metadata->getCount(st);
        m_fields.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            FieldInfo info;
            info.name = QString::fromUtf8(m_metadata->getAlias(st, i));
            // Without the nullable bit each type has one value to switch on; isNull() reads the
            // row's own indicator instead.
            info.type = m_metadata->getType(st, i) & ~1u;
            info.subType = m_metadata->getSubType(st, i);
            info.scale = m_metadata->getScale(st, i);
            info.charSet = m_metadata->getCharSet(st, i);
            info.length = m_metadata->getLength(st, i);
            info.offset = m_metadata->getOffset(st, i);
            info.nullOffset = m_metadata->getNullOffset(st, i);
            m_fields.push_back(info);
        }
        m_buffer = QByteArray(static_cast<qsizetype>(m_metadata->getMessageLength(st)), '\0');
    });
}

template <typename T>
T FbRow::read(unsigned offset) const
{
    // Copied out because a field's place in the buffer need not be aligned for T. T has to match
    // the column's type, or bytes of the neighbouring field are read along.
    T value {};
    std::memcpy(&value, m_buffer.constData() + offset, sizeof(T));
    return value;
}

bool FbRow::isNull(int index) const
{
    return read<ISC_SHORT>(field(index).nullOffset) != 0;
}

bool FbRow::isDateTime(int index) const
{
    const unsigned type = field(index).type;
    return type == SQL_TYPE_DATE || type == SQL_TIMESTAMP;
}

QByteArray FbRow::rawText(const FieldInfo& info) const
{
    if (info.type == SQL_VARYING) {
        // The length prefix is unsigned; taken as a signed short, a length above 32767 would be
        // negative.
        const auto length = static_cast<unsigned short>(read<ISC_SHORT>(info.offset));
        return QByteArray(m_buffer.constData() + info.offset + sizeof(ISC_SHORT), length);
    }
    return QByteArray(m_buffer.constData() + info.offset, static_cast<qsizetype>(info.length));
}

qint64 FbRow::scaledInteger(const FieldInfo& info) const
{
    switch (info.type) {
    case SQL_SHORT:
        return read<ISC_SHORT>(info.offset);
    case SQL_LONG:
        return read<ISC_LONG>(info.offset);
    case SQL_INT64:
        return read<ISC_INT64>(info.offset);
    default:
        return 0;
    }
}

QString FbRow::text(int index, const BlobReader& readBlob) const
{
    // NULL and empty text both come back empty; isNull() tells them apart.
    if (isNull(index)) {
        return {};
    }
    const FieldInfo& info = field(index);
    switch (info.type) {
    case SQL_TEXT: {
        // CHAR(n) comes padded with blanks up to its length.
        QByteArray bytes = rawText(info);
        // Binary CHAR keeps its trailing bytes, as a 0x20 there may be data.
        if (info.charSet == CharSetOctets) {
            return QString::fromLatin1(bytes);
        }
        while (!bytes.isEmpty() && bytes.endsWith(' ')) {
            bytes.chop(1);
        }
        return QString::fromUtf8(bytes);
    }
    case SQL_VARYING:
        return info.charSet == CharSetOctets ? QString::fromLatin1(rawText(info)) : QString::fromUtf8(rawText(info));
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return scaledText(scaledInteger(info), info.scale);
    case SQL_FLOAT:
        // Seven digits are about what a float holds; nine would already show 0.1 as 0.100000001.
        // The double below gets fifteen for the same reason.
        return QString::number(read<float>(info.offset), 'g', 7);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QString::number(read<double>(info.offset), 'g', 15);
    case SQL_BOOLEAN:
        return read<FB_BOOLEAN>(info.offset) ? QStringLiteral("True") : QStringLiteral("False");
    case SQL_TYPE_DATE:
        return decodeDate(read<ISC_DATE>(info.offset)).toString(Qt::ISODate);
    case SQL_TYPE_TIME: {
        const QTime time = decodeTime(read<ISC_TIME>(info.offset));
        return time.toString(time.msec() ? Qt::ISODateWithMs : Qt::ISODate);
    }
    case SQL_TIMESTAMP: {
        const QDateTime value = dateTime(index, readBlob);
        return value.toString(value.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
    }
    case SQL_BLOB: {
        const QByteArray content = readBlob(read<ISC_QUAD>(info.offset));
        // Subtype 1 is text and is read as UTF-8; content of other subtypes is mapped byte for
        // byte.
        return info.subType == 1 ? QString::fromUtf8(content) : QString::fromLatin1(content);
    }
    default:
        throw FbError(typeError(info, QStringLiteral("tekst")));
    }
}

// NULL gives 0, but empty text in a text column throws, because it does not parse as a number. So
// does the text "12.5", while a NUMERIC 12.50 is rounded to 13.
qint64 FbRow::integer(int index, const BlobReader& readBlob) const
{
    if (isNull(index)) {
        return 0;
    }
    const FieldInfo& info = field(index);
    switch (info.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return roundScaled(scaledInteger(info), info.scale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        const double value = info.type == SQL_FLOAT ? read<float>(info.offset) : read<double>(info.offset);
        // Keeps NaN, infinity and values past the qint64 range, which ends near 9.22e18, away from
        // llround(), whose result for them is unspecified.
        if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
            throw FbError(typeError(info, QStringLiteral("ceo broj")));
        }
        return std::llround(value);
    }
    case SQL_BOOLEAN:
        return read<FB_BOOLEAN>(info.offset) ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: {
        const QString value = text(index, readBlob).trimmed();
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok) {
            // Quotes at most 100 characters, since the text may be a whole BLOB.
            throw FbError(QStringLiteral("Polje %1: '%2' nije ceo broj.").arg(info.name, value.left(100)));
        }
        return number;
    }
    default:
        throw FbError(typeError(info, QStringLiteral("ceo broj")));
    }
}

QDateTime FbRow::dateTime(int index, const BlobReader& readBlob) const
{
    if (isNull(index)) {
        return {};
    }
    const FieldInfo& info = field(index);
    switch (info.type) {
    case SQL_TIMESTAMP: {
        const auto stamp = read<ISC_TIMESTAMP>(info.offset);
        return QDateTime(decodeDate(stamp.timestamp_date), decodeTime(stamp.timestamp_time));
    }
    case SQL_TYPE_DATE:
        return QDateTime(decodeDate(read<ISC_DATE>(info.offset)), QTime(0, 0));
    case SQL_TEXT:
    case SQL_VARYING: {
        const QString value = text(index, readBlob).trimmed();
        QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
        if (!parsed.isValid()) {
            // Second try, for a bare date. An unparsable one stays invalid through startOfDay(),
            // so the check below catches both failures.
            parsed = QDate::fromString(value, Qt::ISODate).startOfDay();
        }
        if (!parsed.isValid()) {
            throw FbError(QStringLiteral("Polje %1: '%2' nije datum.").arg(info.name, value.left(100)));
        }
        return parsed;
    }
    default:
        throw FbError(typeError(info, QStringLiteral("datum")));
    }
}

} // namespace vz::fb
