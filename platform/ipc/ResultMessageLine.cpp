/*
 * Converts between a ResultMessage and its protocol line: the sender formats, the server parses.
 * Parsing accepts digits only, so a sign or an empty number makes the whole line invalid.
 */
#include "platform/ipc/ResultMessageLine.h"

namespace vz {

namespace {

constexpr qsizetype MaxDigits = 9; // keeps every value inside int

std::optional<int> parseNumber(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > MaxDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // "2024" builds up as 2, 20, 202, 2024.
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<ResultMessage> parseResultMessageLine(QByteArrayView line)
{
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0) {
        return std::nullopt;
    }
    const std::optional<int> message = parseNumber(line.first(blank));
    // The split is at the first blank; a second one stays in this part and makes parseNumber
    // refuse it.
    const std::optional<int> code = parseNumber(line.sliced(blank + 1));
    if (!message || !code) {
        return std::nullopt;
    }
    return ResultMessage {*message, *code};
}

QByteArray formatResultMessageLine(const ResultMessage& message)
{
    return QByteArray::number(message.message) + ' ' + QByteArray::number(message.code) + '\n';
}

} // namespace vz
