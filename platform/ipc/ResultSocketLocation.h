#pragma once

#include <QString>

namespace vz {

// The socket name the program listens on unless told otherwise, and the
// environment variable that tells the sender (and the program) otherwise.
inline const QString DefaultResultSocketName = QStringLiteral("vazazezaduz");
inline constexpr const char* ResultSocketEnvironmentVariable = "VAZAZEZADUZ_SOCKET";

// The variable's value when set and not empty, else the default name.
QString resultSocketNameFromEnvironment();

// A plain file name: letters, digits, '-', '_' and '.', not starting with '.',
// at most 64 characters. Nothing that could lead out of the folder.
bool isValidResultSocketName(const QString& name);

// The user's runtime folder: $XDG_RUNTIME_DIR when it is a folder of this user
// that nobody else may enter, else "vazazezaduz-<uid>" under the temp folder,
// made with mode 0700 when missing and refused when it is not ours or not
// private. Empty when no such folder can be had.
QString resultSocketFolder();

// Full path of the socket file for a name; empty when the name is not valid
// or there is no runtime folder.
QString resultSocketPath(const QString& socketName);

} // namespace vz
