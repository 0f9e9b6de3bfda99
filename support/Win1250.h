#pragma once

#include <QByteArray>
#include <QString>

namespace vz {

// Text to Windows-1250 bytes, the code page of the run log file. Characters
// outside the code page become '?', one per character (a surrogate pair is one).
QByteArray toAnsi(const QString& text);

// Windows-1250 bytes to text; the inverse of toAnsi() for every byte. Our own
// table rather than the ICU converter: a resident instance reads the update
// description file every few seconds, and the converter's code and data stay
// in its memory from the first use on.
QString fromAnsi(const QByteArray& bytes);

} // namespace vz
