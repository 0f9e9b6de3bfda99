#pragma once

#include <QtGlobal>

namespace vz {

// The file version of a program file as the two words of a Windows
// VS_FIXEDFILEINFO: major.minor in ms, release.build in ls. 0.0.0.0: none.
struct FileVersionWords {
    quint32 ms = 0;
    quint32 ls = 0;

    friend bool operator==(const FileVersionWords&, const FileVersionWords&) = default;
};

} // namespace vz
