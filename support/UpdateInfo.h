#pragma once

#include "support/DateTime.h"
#include "support/SimpleVersion.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vz {

// A binary patch that rebuilds the offered module file from the installed one.
struct TDeltaOffer {
    TSimpleVersion from; // the installed version the patch was made against
    QString URL;
    QString sha256; // hex digest of the patch file
    qint64 size = -1; // most bytes the patch may have; -1 when the file gives none
};

// One offered module version taken onto the update list.
struct TUpdateInfo {
    qint32 Modul = 0;
    TSimpleVersion Version;
    TSimpleVersion OldVersion;
    TDateTime Date = NoDate;
    TDateTime OldDate = NoDate;
    QString URL;
    QString sha256; // hex digest of the module file; empty when the file gives none
    qint64 size = -1; // most bytes the module file may have; -1 when the file gives none
    bool isSigned = false; // from a signed description: installed only with a matching SHA256
    std::optional<TDeltaOffer> delta; // only for the installed version, and only next to SHA256
    QString notes; // what changed, as a short text (key Notes); empty when none
    // What changed, as a UTF-8 text file (keys NotesURL, NotesSHA256); the
    // digest is required under signing and checked whenever given.
    QString notesUrl;
    QString notesSha256;
};

using PUpdateInfo = TUpdateInfo*;
// Owns its records; pointers into it stay valid while records are appended.
using TUpdateInfoList = std::vector<std::unique_ptr<TUpdateInfo>>;

} // namespace vz
