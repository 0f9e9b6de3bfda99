#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <mutex>

namespace vz::updateserver {

// A text file that lines are appended to from the server's worker threads.
// Each line is flushed at once, so a reader sees it as soon as the answer is sent.
class LineFile {
public:
    // Throws std::runtime_error when the file cannot be opened for appending.
    explicit LineFile(const QString& path);
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    void append(const QString& line); // written as UTF-8 with "\n"

private:
    std::mutex m_mutex;
    QFile m_file;
};

} // namespace vz::updateserver
