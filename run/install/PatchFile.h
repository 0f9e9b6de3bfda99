#pragma once

#include "platform/Error.h"

#include <QString>

namespace vz {

// Why a patch could not be applied; the text is for the run log.
class PatchError : public Error {
public:
    using Error::Error;
};

namespace PatchFile {

// The largest window (and installed file) a patch may need: memory stays bounded.
constexpr qint64 MaxWindowBytes = qint64(1) << 31;
// The most a patch may write when no smaller limit is given: a few bytes of
// patch can stand for gigabytes of output.
constexpr qint64 MaxOutputBytes = qint64(1) << 31;

// Rebuilds a file from `reference` (the installed file) and `patch`, a single
// zstd frame made with the reference as its raw dictionary (zstd
// --patch-from). Writes `output`, which must be a new name other than the
// reference; at most maxOutputBytes (>= 0; else MaxOutputBytes) are written. Raises PatchError and
// leaves no output behind on any failure: a corrupt or foreign patch, a
// reference that differs from the one the patch was made against (when the
// patch carries a checksum), a window above MaxWindowBytes, too little memory.
void apply(const QString& reference, const QString& patch, const QString& output, qint64 maxOutputBytes = -1);

} // namespace PatchFile

} // namespace vz
