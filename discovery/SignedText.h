#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vz::signedtext {

// The values of the small signed files beside a description (its signature,
// the key list), each in its one spelling only, so that a text cannot be
// varied around the same signature.

bool isHex(const QByteArray& text, qsizetype digits);
// A whole number of 1 to `maxDigits` digits without a leading zero.
std::optional<qint64> wholeNumber(const QByteArray& text, qsizetype maxDigits);
// Only "2026-04-11T10:15:00Z"; a local time or an offset is refused.
std::optional<QDateTime> utcTime(const QByteArray& text);
// Base64 of exactly `size` bytes, in its canonical spelling.
std::optional<QByteArray> base64Of(const QByteArray& text, qsizetype size);
// A value for a message: Latin-1, cut after a few dozen characters.
QString shown(const QByteArray& value);
// The printable ASCII a line may hold.
bool printable(const QByteArray& line);
// The lines of `text` split at LF with one CR before it dropped; at most
// `maxLines` + 1, so a caller sees there is more than it allows.
QList<QByteArray> lines(const QByteArray& text, qsizetype maxLines);

} // namespace vz::signedtext
