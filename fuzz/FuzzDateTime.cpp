#include "FuzzSupport.h"

#include "support/RegionalSettings.h"

#include <QList>
#include <QLocale>

#include <cstdlib>

namespace {

using namespace vz;

// The formats the program meets: fixed ones and those of locales with other
// orders, separators, a trailing date separator and 12-hour clocks.
QList<RegionalSettings> makeSettings()
{
    QList<RegionalSettings> settings {
        {QStringLiteral("d.M.yyyy"), QStringLiteral("HH:mm:ss")},
        {QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP")},
        {QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH.mm.ss")},
    };
    const QLocale locales[] = {QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia),
        QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Hungarian, QLocale::Hungary), QLocale(QLocale::Korean, QLocale::SouthKorea),
        QLocale(QLocale::Chinese, QLocale::China), QLocale::c()};
    for (const QLocale& locale : locales) {
        settings.append(RegionalSettings::fromLocale(locale));
    }
    return settings;
}

const QList<std::optional<QTimeZone>> Zones {
    std::nullopt, QTimeZone("Europe/Belgrade"), QTimeZone::utc(), QTimeZone("America/New_York")};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Local time as the program's users have it, whatever the machine says.
    setenv("TZ", "Europe/Belgrade", 1);
    return 0;
}

// The first byte picks the regional settings, the second the zone, the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QList<RegionalSettings> settings = makeSettings();
    if (size < 2) {
        return 0;
    }
    const RegionalSettings& regional = settings[data[0] % settings.size()];
    const std::optional<QTimeZone>& zone = Zones[data[1] % Zones.size()];
    const QString text = QString::fromUtf8(vz::fuzz::view(data + 2, size - 2));
    const std::optional<QDateTime> parsed = regional.parseDateTime(text, 2024, zone);
    if (parsed) {
        vz::fuzz::check(parsed->isValid(), "a date read is a valid one");
        // Dates go through text and back (a database date, a log line): what
        // the program writes it must read as the same moment.
        const QString written = regional.formatDateTime(*parsed);
        const std::optional<QDateTime> again = regional.parseDateTime(written, 2024, zone);
        if (!again || *again != *parsed) {
            std::fprintf(stderr, "'%s' -> %s -> '%s' -> %s\n", qPrintable(text),
                qPrintable(parsed->toString(Qt::ISODate)), qPrintable(written),
                again ? qPrintable(again->toString(Qt::ISODate)) : "nothing");
            vz::fuzz::check(false, "a date written reads back as the same moment");
        }
    }
    return 0;
}
