/*
 * Reads a signed 32-bit whole number strictly, giving no value instead of a partial or wrapped
 * one.
 */
#include "support/WholeNumber.h"

#include <limits>

namespace vz {

std::optional<qint32> parseWholeNumber(const QString& text)
{
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == QLatin1Char('+') || text[pos] == QLatin1Char('-'))) {
        negative = text[pos] == QLatin1Char('-');
        ++pos;
    }
    // Covers both the empty text and a lone sign.
    if (pos == text.size()) {
        return std::nullopt;
    }
    // The negative side reaches one further, 2147483648 against 2147483647, so the smallest qint32
    // is accepted.
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min()) : std::numeric_limits<qint32>::max();
    qint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
        // Tested after every digit, so the 64-bit value never grows past about ten times the limit
        // and cannot overflow however long the text is.
        if (value > limit) {
            return std::nullopt;
        }
    }
    return static_cast<qint32>(negative ? -value : value);
}

} // namespace vz
