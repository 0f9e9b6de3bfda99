/*
 * Turns result messages into lines of text and back, with parsing expecting the "\n" that
 * formatting adds to be already removed.
 */
#include "platform/ipc/ResultMessageLine.h"

#include "platform/DecimalDigits.h"

namespace vz {

namespace {

constexpr qsizetype MaxDigits = 9; // keeps every value inside int

std::optional<int> parseNumber(QByteArrayView digits)
{
    const std::optional<qint64> value = decimalDigits(digits, MaxDigits);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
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
    // With the blank last, as in "2024 ", blank + 1 equals the length, which sliced() still
    // allows, giving an empty view.
    const std::optional<int> code = parseNumber(line.sliced(blank + 1));
    if (!message || !code) {
        return std::nullopt;
    }
    return ResultMessage {*message, *code};
}

QByteArray formatResultMessageLine(const ResultMessage& message)
{
    // Nothing is range-checked here; only values from 0 to 999999999 fit the form the parser
    // takes.
    return QByteArray::number(message.message) + ' ' + QByteArray::number(message.code) + '\n';
}

} // namespace vz
