#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace vz {

// Writes the whole buffer, again after an interrupted or short write; 0 when
// done, else the error number (ENOSPC for a write that took nothing).
inline int writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return put < 0 ? errno : ENOSPC;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return 0;
}

} // namespace vz
