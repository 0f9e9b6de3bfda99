/*
 * Reads byte ranges and unsigned integers from a view, checking the range before any access.
 * Integers are put together byte by byte, so neither alignment nor the machine's own byte order
 * matters.
 */
#include "platform/fileinfo/ByteReader.h"

namespace vz {

std::optional<QByteArrayView> ByteReader::bytes(quint64 offset, quint64 length) const
{
    if (!contains(offset, length)) {
        return std::nullopt;
    }
    return m_data.sliced(qsizetype(offset), qsizetype(length));
}

template <typename T>
std::optional<T> ByteReader::read(quint64 offset) const
{
    if (!contains(offset, sizeof(T))) {
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(m_data.data()) + offset;
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // Bytes 12 34 (hex) give 0x3412 as little endian and 0x1234 as big endian.
        const std::size_t shift = m_endian == Endian::Little ? i : sizeof(T) - 1 - i;
        value |= T(T(p[i]) << (8 * shift));
    }
    return value;
}

// The template's body is visible only here, so the widths the header uses are instantiated here.
template std::optional<quint16> ByteReader::read<quint16>(quint64) const;
template std::optional<quint32> ByteReader::read<quint32>(quint64) const;
template std::optional<quint64> ByteReader::read<quint64>(quint64) const;

} // namespace vz
