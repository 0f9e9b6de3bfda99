#pragma once

#include "platform/Error.h"

#include <QString>
#include <QtGlobal>

namespace vz {

// Largest update description file that is read. A real one has a few
// kilobytes; all of it is held in memory and parsed.
constexpr qint64 MaxUpdateFileBytes = 8LL * 1024 * 1024;

// A description file above MaxUpdateFileBytes, refused unread.
class UpdateFileTooLargeError : public Error {
public:
    // size: the file's size; -1 when it is only known to be above the limit
    // (a download broken off there).
    explicit UpdateFileTooLargeError(qint64 size);
};

} // namespace vz
