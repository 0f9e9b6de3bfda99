/*
 * Converts a four-part version between its text and two packed 32-bit words, and compares versions
 * in the packed form.
 */
#include "support/SimpleVersion.h"

#include "support/WholeNumber.h"

#include <QStringList>

#include <limits>
#include <optional>

namespace vz {

namespace {

quint32 low16(qint32 value)
{
    // Going through unsigned makes the wrap well defined: -1 becomes 0xFFFFFFFF and keeps 0xFFFF.
    return static_cast<quint32>(value) & 0xFFFFu;
}

} // namespace

TSimpleVersion StrToSimpleVersion(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return {};
    }
    const QStringList pieces = text.split(QLatin1Char('.'));
    // Checked before the loop, which reads pieces 0 to 3 without looking at the size again.
    if (pieces.size() < 4) {
        throw ConvertError(
            QStringLiteral("'%1' nije ispravna oznaka verzije: potrebna su četiri broja razdvojena tačkom.").arg(text));
    }
    quint32 parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QString piece = pieces[i].trimmed();
        // An empty piece, as in "1..2.3", yields no number and so ends in the ConvertError below.
        const std::optional<qint32> number = parseWholeNumber(piece);
        if (!number) {
            throw ConvertError(
                QStringLiteral("'%1' nije ispravna oznaka verzije: '%2' nije ceo broj.").arg(text, piece));
        }
        parts[i] = low16(*number);
    }
    return {(parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]};
}

QString SimpleVersionToStr(TSimpleVersion version)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version.dwProductVersionMS >> 16)
        .arg(version.dwProductVersionMS & 0xFFFFu)
        .arg(version.dwProductVersionLS >> 16)
        .arg(version.dwProductVersionLS & 0xFFFFu);
}

bool IsVersionSet(TSimpleVersion version)
{
    return version.dwProductVersionMS != 0;
}

bool IsOlderVersion(TSimpleVersion a, TSimpleVersion b)
{
    if (a.dwProductVersionMS != b.dwProductVersionMS) {
        return a.dwProductVersionMS < b.dwProductVersionMS;
    }
    return a.dwProductVersionLS < b.dwProductVersionLS;
}

} // namespace vz
