#pragma once

#include <QByteArrayView>

#include <optional>

namespace vz {

// Bounds-checked reads of fixed-width integers from a byte image. Every read
// that would reach past the end gives nothing instead of touching memory.
class ByteReader {
public:
    enum class Endian { Little, Big };

    explicit ByteReader(QByteArrayView data, Endian endian = Endian::Little)
        : m_data(data)
        , m_endian(endian)
    {
    }

    quint64 size() const { return quint64(m_data.size()); }
    bool contains(quint64 offset, quint64 length) const { return offset <= size() && length <= size() - offset; }

    std::optional<QByteArrayView> bytes(quint64 offset, quint64 length) const;
    std::optional<quint16> u16(quint64 offset) const { return read<quint16>(offset); }
    std::optional<quint32> u32(quint64 offset) const { return read<quint32>(offset); }
    std::optional<quint64> u64(quint64 offset) const { return read<quint64>(offset); }

private:
    template <typename T>
    std::optional<T> read(quint64 offset) const;

    QByteArrayView m_data;
    Endian m_endian;
};

} // namespace vz
