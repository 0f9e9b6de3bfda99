#pragma once

#include <QString>

namespace vz {

// The file operations of the installation, each giving 0 or the errno of its failure.
namespace InstallFiles {

bool exists(const QString& path); // anything of that name, a dangling link too
int removeFile(const QString& path); // never a folder
int renameNoReplace(const QString& from, const QString& to);
// Copies `source` over `target` through a hidden file beside the target, so
// the target is always either the old file or the whole new one. The new file
// takes the permissions of `modelFile` when it exists (the program file it
// replaces), else rwxr-xr-x less the umask.
int copyFileReplacing(const QString& source, const QString& target, const QString& modelFile);

// Lower-case hex SHA-256 of a file's content; empty when it cannot be read.
QString sha256Hex(const QString& path);

} // namespace InstallFiles

} // namespace vz
