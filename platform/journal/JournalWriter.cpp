/*
 * Turns a list of fields into one journal datagram and hands it to a Unix socket without blocking.
 * send encodes the fields, tries sendDatagram, and goes on to sendAsMemoryFile when the kernel
 * refuses the datagram for its size or for lack of buffers. errno links the two steps, so nothing
 * may change it between them. The socket is opened once and stays unconnected; the address is
 * built anew for each attempt.
 */
#include "platform/journal/JournalWriter.h"

#include "platform/WriteAll.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace vz {

namespace {

constexpr int MaxNameLength = 64;

bool toAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray name = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A path that would fill sun_path exactly is refused too, which keeps at least one zero byte
    // behind the name.
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return true;
}

} // namespace

JournalWriter::JournalWriter(QString socketPath)
    : m_socketPath(std::move(socketPath))
    , m_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
}

bool JournalWriter::validName(const QByteArray& name)
{
    if (name.isEmpty() || name.size() > MaxNameLength || name.front() == '_') {
        return false;
    }
    for (const char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

QByteArray JournalWriter::encode(const QList<JournalField>& fields)
{
    QByteArray datagram;
    for (const JournalField& field : fields) {
        if (!validName(field.name)) {
            continue;
        }
        datagram += field.name;
        if (!field.value.contains('\n')) {
            datagram += '=' + field.value + '\n';
            continue;
        }
        datagram += '\n';
        // Lowest byte first: a length of 300 (0x012c) goes out as 2c 01 and six zero bytes. It
        // counts the value alone, without the closing line break.
        auto length = static_cast<quint64>(field.value.size());
        for (int i = 0; i < 8; ++i) {
            datagram += static_cast<char>(length & 0xffU);
            length >>= 8U;
        }
        datagram += field.value + '\n';
    }
    return datagram;
}

bool JournalWriter::send(const QList<JournalField>& fields)
{
    const QByteArray datagram = encode(fields);
    if (!m_fd.valid() || datagram.isEmpty()) {
        return false;
    }
    if (sendDatagram(datagram)) {
        return true;
    }
    return (errno == EMSGSIZE || errno == ENOBUFS) && sendAsMemoryFile(datagram);
}

bool JournalWriter::sendDatagram(const QByteArray& datagram)
{
    sockaddr_un address {};
    if (!toAddress(m_socketPath, address)) {
        // Set by hand because send reads errno: a value other than EMSGSIZE and ENOBUFS ends the
        // attempt there.
        errno = ENAMETOOLONG;
        return false;
    }
    ssize_t sent = -1;
    do {
        sent = ::sendto(m_fd.get(), datagram.constData(), static_cast<std::size_t>(datagram.size()),
            MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (sent < 0 && errno == EINTR);
    return sent == datagram.size();
}

bool JournalWriter::sendAsMemoryFile(const QByteArray& datagram)
{
    UniqueFd memory(::memfd_create("vazazezaduz-journal", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    // The seals go on after the write, since F_SEAL_WRITE forbids later ones; F_SEAL_SEAL then
    // fixes the set.
    if (!memory.valid() || writeAll(memory.get(), datagram.constData(), static_cast<std::size_t>(datagram.size())) != 0
        || ::fcntl(memory.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        return false;
    }
    sockaddr_un address {};
    if (!toAddress(m_socketPath, address)) {
        return false;
    }
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message {};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    // The kernel gives the message its own reference to the file, so memory may close on return.
    const int fd = memory.get();
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    ssize_t sent = -1;
    do {
        sent = ::sendmsg(m_fd.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    // The message carries no data bytes, only the descriptor, so success is a count of 0.
    return sent >= 0;
}

} // namespace vz
