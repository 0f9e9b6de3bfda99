/*
 * Counts the bytes passed on to another device and refuses a block that would exceed the limit.
 */
#include "discovery/CappedWriter.h"

namespace vz {

CappedWriter::CappedWriter(QIODevice& target, qint64 limit, QString overflowText)
    : m_target(target)
    , m_limit(limit)
    , m_overflowText(std::move(overflowText))
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 CappedWriter::writeData(const char* data, qint64 length)
{
    // The block is refused whole: with limit 10 and 8 written, 3 more bytes store none of them.
    if (length > m_limit - m_written) {
        m_overflowed = true;
        setErrorString(m_overflowText);
        return -1;
    }
    const qint64 written = m_target.write(data, length);
    if (written != length) {
        setErrorString(m_target.errorString());
        return -1;
    }
    m_written += written;
    return written;
}

} // namespace vz
