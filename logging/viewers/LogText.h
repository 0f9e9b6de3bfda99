#pragma once

#include "support/Win1250.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vz {

// Text of a log file as the external programs write it: in the encoding a
// byte-order mark declares (UTF-8, UTF-16, UTF-32; the mark itself is
// dropped), else in Windows-1250.
QString decodeLogText(const QByteArray& bytes);

struct LogTextResult {
    std::optional<QString> text; // empty when the file could not be read
    QString error; // why, for the developer's eyes
};

// Reads and decodes a whole log file. Never throws.
LogTextResult readLogText(const QString& path);

} // namespace vz
