/*
 * Opens one file for appending and adds whole lines to it, one caller at a time.
 */
#include "tools/updateserver/LineFile.h"

#include <stdexcept>

namespace vz::updateserver {

LineFile::LineFile(const QString& path)
    : m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + m_file.errorString().toStdString());
    }
}

void LineFile::append(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    // Write and flush share the lock, so lines from two threads cannot mix.
    const std::lock_guard lock(m_mutex);
    m_file.write(bytes);
    m_file.flush();
}

} // namespace vz::updateserver
