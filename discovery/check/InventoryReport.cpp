#include "discovery/check/InventoryReport.h"

#include "platform/Clock.h"
#include "platform/SettingsStore.h"

#include <QStringList>

#include <algorithm>

namespace vz {

InventoryReport::InventoryReport(SettingsStore& settings, const Clock& clock, bool consented)
    : m_settings(settings)
    , m_clock(clock)
    , m_consented(consented)
{
}

QString InventoryReport::text(const QString& programVersion, const TLocalProgInfoList& modules)
{
    TLocalProgInfoList sorted = modules;
    std::sort(sorted.begin(), sorted.end(),
        [](const TLocalProgInfo& a, const TLocalProgInfo& b) { return a.Modul < b.Modul; });
    QStringList parts;
    for (const TLocalProgInfo& module : sorted) {
        parts << QStringLiteral("%1=%2").arg(module.Modul).arg(SimpleVersionToStr(module.Version));
    }
    return QStringLiteral("Inventory: program %1; modules %2").arg(programVersion, parts.join(QStringLiteral(", ")));
}

QString InventoryReport::due(const QString& programVersion, const TLocalProgInfoList& modules)
{
    if (!m_consented) {
        return {};
    }
    const QDateTime now = m_clock.now().toUTC();
    const QDateTime last
        = QDateTime::fromString(m_settings.readString(LastSentSetting, QString()), Qt::ISODate).toUTC();
    if (last.isValid()) {
        const qint64 since = last.secsTo(now);
        if (since >= 0 && since < IntervalSecs) {
            return {};
        }
    }
    try {
        m_settings.writeString(LastSentSetting, now.toString(Qt::ISODate));
    } catch (const std::exception&) {
        // Unable to note it: better no report than one at every check.
        return {};
    }
    return text(programVersion, modules);
}

} // namespace vz
