#include "logging/viewers/LogText.h"

#include "logging/Win1250.h"

#include <QFile>
#include <QStringDecoder>

#include <array>

namespace vz {

namespace {

// The code page table lives with the writer (Win1250.cpp); reading inverts it
// so that the two can never disagree.
std::array<char16_t, 128> upperHalfTable()
{
    std::array<char16_t, 128> table {};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<char16_t>(0x80 + i); // replaced below for every defined byte
    }
    for (char32_t unit = 0x80; unit <= 0xFFFF; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            continue;
        }
        const QByteArray encoded = toAnsi(QString(QChar(static_cast<char16_t>(unit))));
        const auto byte = static_cast<unsigned char>(encoded.isEmpty() ? 0 : encoded.front());
        if (byte >= 0x80) {
            table[byte - 0x80] = static_cast<char16_t>(unit);
        }
    }
    return table;
}

} // namespace

QString fromAnsi(const QByteArray& bytes)
{
    static const std::array<char16_t, 128> upperHalf = upperHalfTable();
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.append(QChar(byte < 0x80 ? char16_t(byte) : upperHalf[byte - 0x80]));
    }
    return text;
}

QString decodeLogText(const QByteArray& bytes)
{
    // Without a hint for the first character this looks at byte-order marks only.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    if (!marked) {
        return fromAnsi(bytes);
    }
    QStringDecoder decoder(*marked); // drops the mark
    return decoder.decode(bytes);
}

LogTextResult readLogText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, file.errorString()};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {std::nullopt, file.errorString()};
    }
    return {decodeLogText(bytes), QString()};
}

} // namespace vz
