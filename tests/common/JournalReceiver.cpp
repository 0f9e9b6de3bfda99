/*
 * Plays the journal's end of the native protocol over a Unix datagram socket in a temporary
 * folder. Each read goes through next(), which takes one datagram, or the memory file passed with
 * it, and hands the bytes to parseNativeJournal. A test either reads on its own thread with
 * receive() and drain(), or calls collect() once, after which a reader thread fills a list under a
 * mutex and drain() empties it.
 */
#include "common/JournalReceiver.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <utility>

namespace vz::test {

// A field is NAME=value on one line, split at the first '=', or a bare NAME line followed by an
// 8-byte length, the value and a line break. A name that comes twice keeps its last value.
JournalRecord parseNativeJournal(const QByteArray& datagram)
{
    JournalRecord record;
    qsizetype at = 0;
    while (at < datagram.size()) {
        const qsizetype lineEnd = datagram.indexOf('\n', at);
        EXPECT_GE(lineEnd, 0) << "an unterminated field";
        if (lineEnd < 0) {
            break;
        }
        const QByteArray head = datagram.mid(at, lineEnd - at);
        const qsizetype equals = head.indexOf('=');
        if (equals >= 0) {
            record[head.left(equals)] = head.mid(equals + 1);
            at = lineEnd + 1;
            continue;
        }
        quint64 length = 0;
        // The length is little-endian, so the loop starts at the highest byte. With the name's
        // line break at index 1 and a length of 3, the length fills 2 to 9, the value 10 to 12,
        // and the next field starts at 14.
        for (int i = 7; i >= 0; --i) {
            length = (length << 8U) | static_cast<unsigned char>(datagram.at(lineEnd + 1 + i));
        }
        const qsizetype valueAt = lineEnd + 9;
        record[head] = datagram.mid(valueAt, static_cast<qsizetype>(length));
        EXPECT_EQ(datagram.at(valueAt + static_cast<qsizetype>(length)), '\n');
        at = valueAt + static_cast<qsizetype>(length) + 1;
    }
    return record;
}

TestJournalSocket::TestJournalSocket()
    : m_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    path = m_dir.filePath(QStringLiteral("socket"));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    bound = ::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::chmod(name.constData(), 0666);
    int big = 8 * 1024 * 1024;
    ::setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
}

TestJournalSocket::~TestJournalSocket()
{
    // The reader looks at this flag between reads, which time out after 100 ms, so the join ends
    // soon. Destroying a thread that is still joinable would end the program.
    m_stop = true;
    if (m_reader.joinable()) {
        m_reader.join();
    }
}

void TestJournalSocket::collect()
{
    m_reader = std::thread([this] {
        while (!m_stop) {
            timeval limit {0, 100 * 1000};
            ::setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            if (std::optional<JournalRecord> record = next(std::nullopt)) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_collected.append(std::move(*record));
            }
        }
    });
}

JournalRecord TestJournalSocket::receive()
{
    const std::optional<JournalRecord> record = next(true);
    EXPECT_TRUE(record.has_value()) << "nothing arrived";
    return record.value_or(JournalRecord {});
}

QList<JournalRecord> TestJournalSocket::drain()
{
    if (m_reader.joinable()) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_collected, {});
    }
    QList<JournalRecord> records;
    while (const std::optional<JournalRecord> record = next(false)) {
        records.append(*record);
    }
    return records;
}

std::optional<JournalRecord> TestJournalSocket::next(std::optional<bool> wait)
{
    if (wait) {
        // A time-out of zero would mean waiting without limit, so "no wait" is 1 ms here.
        timeval limit {*wait ? 5 : 0, *wait ? 0 : 1000};
        ::setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    QByteArray buffer(256 * 1024, '\0');
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part {buffer.data(), static_cast<std::size_t>(buffer.size())};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(m_fd.get(), &message, MSG_CMSG_CLOEXEC);
    if (got < 0) {
        return std::nullopt;
    }
    if (const cmsghdr* header = CMSG_FIRSTHDR(&message); header && header->cmsg_type == SCM_RIGHTS) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
        const UniqueFd memory(fd);
        EXPECT_EQ(got, 0);
        const int seals = ::fcntl(memory.get(), F_GET_SEALS);
        EXPECT_TRUE((seals & F_SEAL_WRITE) != 0 && (seals & F_SEAL_SHRINK) != 0) << "journald takes sealed files only";
        struct stat info { };
        ::fstat(memory.get(), &info);
        QByteArray content(static_cast<qsizetype>(info.st_size), '\0');
        // The offset is given explicitly because a passed descriptor shares its file position with
        // the sender's, which writing may have left at the end.
        EXPECT_EQ(::pread(memory.get(), content.data(), static_cast<std::size_t>(content.size()), 0), info.st_size);
        return parseNativeJournal(content);
    }
    buffer.truncate(got);
    return parseNativeJournal(buffer);
}

} // namespace vz::test
