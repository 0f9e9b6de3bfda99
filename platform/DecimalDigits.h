#pragma once

#include <QByteArrayView>

#include <optional>

namespace vz {

// The value of 1 to `maxDigits` ASCII digits and nothing else (no sign, no
// blank); nothing for any other text. `maxDigits` of at most 18 keeps every
// value inside qint64.
inline std::optional<qint64> decimalDigits(QByteArrayView text, qsizetype maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits || maxDigits > 18) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace vz
