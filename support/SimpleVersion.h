#pragma once

#include "platform/Error.h"

#include <QString>
#include <QtGlobal>

namespace vz {

// Four-part version packed like the fixed file-version words of a Windows
// version resource: major.minor in dwProductVersionMS, release.build in
// dwProductVersionLS, 16 bits each. 0.0.0.0 means "no version".
struct TSimpleVersion {
    quint32 dwProductVersionMS = 0;
    quint32 dwProductVersionLS = 0;

    friend bool operator==(const TSimpleVersion&, const TSimpleVersion&) = default;
};

// Raised on text that is not a version. The message is meant for the user.
class ConvertError : public Error {
public:
    using Error::Error;
};

// "a.b.c.d" -> version. Blank or empty text gives 0.0.0.0. Blanks around the
// pieces are ignored, pieces after the fourth are ignored, each number keeps its
// low 16 bits (-1 -> 65535, 70000 -> 4464). A whole number is an optional sign
// followed by decimal digits, within the signed 32-bit range. Fewer than four
// pieces or a piece that is not a whole number raise ConvertError.
TSimpleVersion StrToSimpleVersion(const QString& text);

// "%d.%d.%d.%d", major first.
QString SimpleVersionToStr(TSimpleVersion version);

// Only the major.minor word counts: 0.0.3.1 is not set, 0.1.0.0 is.
bool IsVersionSet(TSimpleVersion version);

// a strictly below b, major part first.
bool IsOlderVersion(TSimpleVersion a, TSimpleVersion b);

} // namespace vz
