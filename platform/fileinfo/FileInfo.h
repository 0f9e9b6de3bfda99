#pragma once

#include "platform/fileinfo/FileVersionWords.h"

#include <QDateTime>
#include <QString>

namespace vz {

// The file version of a program file: the VS_FIXEDFILEINFO file version of a
// PE file, the package note version of an ELF file. 0.0.0.0 for anything else,
// for a file that cannot be read and for a path that is not a regular file.
FileVersionWords readFileVersion(const QString& path);

// What is at a path, and when it was last written.
struct LastWriteTime {
    enum class Kind { Nothing, Folder, File };

    Kind kind = Kind::Nothing;
    QDateTime utc; // the modification time in UTC, truncated to milliseconds; valid for Kind::File only
};

// The directory entry of a path (links followed): nothing, a folder, or a file
// (anything else that exists) with its last-write time.
LastWriteTime lastWriteTimeUtc(const QString& path);

} // namespace vz
