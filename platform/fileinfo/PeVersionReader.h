#pragma once

#include "platform/fileinfo/FileVersionWords.h"

#include <QByteArrayView>

#include <optional>

namespace vz {

// The file version (dwFileVersionMS/LS of VS_FIXEDFILEINFO) of a PE image
// (PE32 or PE32+), the way GetFileVersionInfo finds it: resource type
// RT_VERSION, its first name, that name's first language. Nothing when the
// image is not a PE file, has no version resource or any part of the way is
// out of bounds or malformed. Pure: reads only inside image.
std::optional<FileVersionWords> readPeFileVersion(QByteArrayView image);

} // namespace vz
