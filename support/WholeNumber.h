#pragma once

#include <QString>

#include <optional>

namespace vz {

// An optional sign and decimal digits within the signed 32-bit range: what
// the Windows program's integer conversion accepted, without its "$" hex form.
std::optional<qint32> parseWholeNumber(const QString& text);

} // namespace vz
