#pragma once

#include <QByteArray>
#include <QString>

namespace vz {

// Text to Windows-1250 bytes, the code page of the run log file. Characters
// outside the code page become '?', one per character (a surrogate pair is one).
QByteArray toAnsi(const QString& text);

} // namespace vz
