#pragma once

#include <QString>

namespace vz {

// The extension of the file a module address names, "." included: from the
// last "." of the last segment of its path ("/" and "\" both separate), the
// query and the fragment left out, blanks around the address ignored. Empty
// when that segment has no "." or the address has no path:
// "http://host/v1.2/knjige" and "http://host/knjige?f=a.zip" have none.
QString addressFileExtension(const QString& url);

} // namespace vz
