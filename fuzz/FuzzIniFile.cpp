/*
 * Reads the input as an INI file and checks the limits on its values and the handling of missing
 * keys. For plain ASCII it also reads the same content as text, and both readers must find the
 * same sections and values.
 */
#include "FuzzSupport.h"

#include "config/IniFile.h"

#include <QStringConverter>

namespace {

// The empty name tests a lookup with no key at all.
const QString Keys[]
    = {QStringLiteral("Ver"), QStringLiteral("DatVer"), QStringLiteral("URL"), QStringLiteral("SHA256"), QString()};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using vz::fuzz::check;
    const QByteArray input = vz::fuzz::bytes(data, size);
    const vz::TIniFile ini = vz::TIniFile::fromBytes(input);
    // Plain ASCII is the same text in every encoding the reader knows.
    bool ascii = !QStringConverter::encodingForData(input);
    // Also rules out NUL bytes, so ASCII here means 1 to 127 where char is signed.
    for (const char c : input) {
        ascii = ascii && c > 0;
    }
    if (ascii) {
        const vz::TIniFile text = vz::TIniFile::fromText(QString::fromLatin1(input));
        check(text.sections() == ini.sections(), "ASCII bytes and their text have the same sections");
        for (const QString& section : ini.sections()) {
            for (const QString& key : Keys) {
                check(text.readString(section, key) == ini.readString(section, key),
                    "ASCII bytes and their text have the same values");
            }
        }
    }
    for (const QString& section : ini.sections()) {
        for (const QString& key : Keys) {
            const QString value = ini.readString(section, key, QStringLiteral("-"));
            check(value.size() <= vz::TIniFile::MaxValueLength, "a value is at most 2047 characters");
            // The test goes one way only: a key that is present may itself hold "-".
            check(ini.hasKey(section, key) || value == QStringLiteral("-"), "a missing key reads as the default");
        }
    }
    return 0;
}
