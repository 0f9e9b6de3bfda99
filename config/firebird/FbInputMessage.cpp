/*
 * Turns a list of QVariant values into what a Firebird call needs for its parameters: a message
 * layout and a filled buffer. The first pass picks a message type for each value, writes it over
 * the server's description and has the builder finish the layout. The second copies null flags and
 * data to the offsets, which are known only once that layout exists. Value i belongs to parameter
 * i, so the list must match the statement's markers in number and order.
 */
#include "config/firebird/FbInputMessage.h"

#include "config/firebird/FbBlob.h"
#include "config/firebird/FbRow.h"
#include "config/firebird/FbStatus.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstring>
#include <limits>

namespace vz::fb {

namespace {

constexpr unsigned CharSetOctets = 1;
constexpr unsigned CharSetUtf8 = 4;
// Counted in encoded bytes, not characters: 32765 bytes pass, 32766 are refused. BLOB parameters
// are not bound by it.
constexpr qsizetype MaxVaryingBytes = 32765;

// The message type chosen for one value; the server converts it to the
// parameter's own type.
struct Slot {
    unsigned type = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    QByteArray bytes; // text and BLOB content
    bool isNull = false;
};

// Qt 6 no longer calls a variant holding an invalid date null; for a parameter it is.
bool isSqlNull(const QVariant& value)
{
    // In Qt 6 a null QString inside a variant does not count as null here; it goes on as empty
    // text.
    if (!value.isValid() || value.isNull()) {
        return true;
    }
    if (value.typeId() == QMetaType::QDateTime) {
        return !value.toDateTime().isValid();
    }
    if (value.typeId() == QMetaType::QDate) {
        return !value.toDate().isValid();
    }
    if (value.typeId() == QMetaType::QTime) {
        return !value.toTime().isValid();
    }
    return false;
}

QByteArray textBytes(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
}

// Chooses by the type the variant carries; the server's type matters only for text going to a BLOB
// and for bool. Throws FbError for a type without a case or a value that does not fit. Since all
// slots are made before the first BLOB is created, a refused value leaves no BLOB behind.
Slot slotFor(const QVariant& value, unsigned serverType, int position)
{
    Slot slot;
    if (isSqlNull(value)) {
        slot.isNull = true;
        return slot;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        slot.bytes = textBytes(value);
        slot.charSet = value.typeId() == QMetaType::QString ? CharSetUtf8 : CharSetOctets;
        if (serverType == SQL_BLOB) {
            slot.type = SQL_BLOB;
            // The message carries just the BLOB's id; the content waits in `bytes` until the
            // second pass, so the length limit below does not apply.
            slot.length = sizeof(ISC_QUAD);
            return slot;
        }
        if (slot.bytes.size() > MaxVaryingBytes) {
            throw FbError(
                QStringLiteral("Parametar %1: tekst je duži od %2 bajtova.").arg(position + 1).arg(MaxVaryingBytes));
        }
        slot.type = SQL_VARYING;
        // Empty text still declares one byte of room; its real length, 0, travels in the prefix
        // written later.
        slot.length = static_cast<unsigned>(qMax<qsizetype>(1, slot.bytes.size()));
        return slot;
    }
    case QMetaType::Bool:
        slot.type = serverType == SQL_BOOLEAN ? SQL_BOOLEAN : SQL_SHORT;
        slot.length = serverType == SQL_BOOLEAN ? sizeof(FB_BOOLEAN) : sizeof(ISC_SHORT);
        return slot;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        slot.type = SQL_LONG;
        slot.length = sizeof(ISC_LONG);
        return slot;
    // UInt is here and not with the 32-bit types because its upper half, such as 3000000000, does
    // not fit a signed ISC_LONG.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values above 9223372036854775807 would turn negative in the signed 64-bit
        // field, so they are refused.
        if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
            if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                throw FbError(QStringLiteral("Parametar %1: broj je prevelik.").arg(position + 1));
            }
        }
        slot.type = SQL_INT64;
        slot.length = sizeof(ISC_INT64);
        return slot;
    case QMetaType::Double:
    case QMetaType::Float:
        slot.type = SQL_DOUBLE;
        slot.length = sizeof(double);
        return slot;
    case QMetaType::QDateTime:
        slot.type = SQL_TIMESTAMP;
        slot.length = sizeof(ISC_TIMESTAMP);
        return slot;
    case QMetaType::QDate:
        slot.type = SQL_TYPE_DATE;
        slot.length = sizeof(ISC_DATE);
        return slot;
    case QMetaType::QTime:
        slot.type = SQL_TYPE_TIME;
        slot.length = sizeof(ISC_TIME);
        return slot;
    default:
        throw FbError(QStringLiteral("Parametar %1: vrednost tipa %2 ne može da se preda bazi.")
                          .arg(position + 1)
                          .arg(QString::fromLatin1(value.typeName())));
    }
}

template <typename T>
void put(QByteArray& buffer, unsigned offset, const T& value)
{
    // memcpy needs no alignment at the target. T must be exactly the type the layout reserves at
    // `offset`; a wider one would run into the next field.
    std::memcpy(buffer.data() + offset, &value, sizeof(T));
}

} // namespace

FbInputMessage::FbInputMessage(Firebird::IMessageMetadata* serverMetadata, const QList<QVariant>& values,
    Firebird::IAttachment* attachment, Firebird::ITransaction* transaction)
{
    if (values.isEmpty()) {
        // Without parameters both members stay empty, so metadata() and data() give null.
        return;
    }
    std::vector<Slot> prepared;
    prepared.reserve(static_cast<size_t>(values.size()));
    call([&](auto* st) {
        // Start from the server's own description; NULLs keep it, values get the type they carry.
        FbRef<Firebird::IMetadataBuilder> builder(serverMetadata->getBuilder(st));
        for (int i = 0; i < values.size(); ++i) {
            const auto index = static_cast<unsigned>(i);
            // The lowest bit only says that the parameter may be NULL; with it left in, the
            // comparisons with SQL_BLOB and SQL_BOOLEAN would miss.
            const unsigned serverType = serverMetadata->getType(st, index) & ~1u;
            prepared.push_back(slotFor(values[i], serverType, i));
            const Slot& slot = prepared.back();
            if (slot.isNull || slot.type == SQL_BLOB) {
                continue;
            }
            builder->setType(st, index, slot.type | 1u);
            builder->setLength(st, index, slot.length);
            // Drops the scale of a NUMERIC(9,2) target; with -2 left in place the integer 1250
            // would be read as 12.50.
            builder->setScale(st, index, 0);
            builder->setSubType(st, index, 0);
            if (slot.type == SQL_VARYING) {
                builder->setCharSet(st, index, slot.charSet);
            }
        }
        m_metadata.reset(builder->getMetadata(st));
        m_buffer = QByteArray(static_cast<qsizetype>(m_metadata->getMessageLength(st)), '\0');
    });

    for (int i = 0; i < values.size(); ++i) {
        const auto index = static_cast<unsigned>(i);
        const Slot& slot = prepared[static_cast<size_t>(i)];
        const auto [offset, nullOffset] = call([&](auto* st) {
            return std::pair {m_metadata->getOffset(st, index), m_metadata->getNullOffset(st, index)};
        });
        put<ISC_SHORT>(m_buffer, nullOffset, slot.isNull ? -1 : 0);
        if (slot.isNull) {
            continue;
        }
        const QVariant& value = values[i];
        switch (slot.type) {
        case SQL_BLOB:
            // The BLOB is written within `transaction`, which must be active by now; only the
            // returned id enters the buffer.
            put(m_buffer, offset, createBlob(attachment, transaction, slot.bytes));
            break;
        case SQL_VARYING:
            // Two bytes of length, then the text without a terminator. The cast cannot cut
            // anything off, as slotFor() refused longer text.
            put(m_buffer, offset, static_cast<ISC_USHORT>(slot.bytes.size()));
            std::memcpy(m_buffer.data() + offset + sizeof(ISC_USHORT), slot.bytes.constData(),
                static_cast<size_t>(slot.bytes.size()));
            break;
        case SQL_BOOLEAN:
            put<FB_BOOLEAN>(m_buffer, offset, value.toBool() ? FB_TRUE : FB_FALSE);
            break;
        case SQL_SHORT:
            put<ISC_SHORT>(m_buffer, offset, value.toBool() ? 1 : 0);
            break;
        case SQL_LONG:
            put<ISC_LONG>(m_buffer, offset, value.toInt());
            break;
        case SQL_INT64:
            put<ISC_INT64>(m_buffer, offset, value.toLongLong());
            break;
        case SQL_DOUBLE:
            put<double>(m_buffer, offset, value.toDouble());
            break;
        case SQL_TIMESTAMP: {
            // The server keeps wall-clock time without a zone: send local time.
            const QDateTime local = value.toDateTime().toLocalTime();
            ISC_TIMESTAMP stamp {encodeDate(local.date()), encodeTime(local.time())};
            put(m_buffer, offset, stamp);
            break;
        }
        case SQL_TYPE_DATE:
            put(m_buffer, offset, encodeDate(value.toDate()));
            break;
        case SQL_TYPE_TIME:
            put(m_buffer, offset, encodeTime(value.toTime()));
            break;
        default:
            break;
        }
    }
}

} // namespace vz::fb
