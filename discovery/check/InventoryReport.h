#pragma once

#include "support/LocalProgInfo.h"

#include <QString>

namespace vz {

class Clock;
class SettingsStore;

// The inventory report an installation sends, with its consent, at most once
// a day: the program's version and the installed modules' versions, so that
// the vendor also knows installations that have not run an update lately.
class InventoryReport {
public:
    // When the last one went, in the per-user settings store (UTC, ISO 8601).
    static inline const QString LastSentSetting = QStringLiteral("LastInventoryReport");
    static constexpr qint64 IntervalSecs = 24 * 60 * 60;

    InventoryReport(SettingsStore& settings, const Clock& clock, bool consented);

    // The report's text when one is due, and the time noted as sent; else
    // empty. A last time in the future (the clock was moved back) counts as due.
    QString due(const QString& programVersion, const TLocalProgInfoList& modules);

    // "Inventory: program 1.0.0.3; modules 14=4.2.0.120, 99=2.1.0.7"
    static QString text(const QString& programVersion, const TLocalProgInfoList& modules);

private:
    SettingsStore& m_settings;
    const Clock& m_clock;
    const bool m_consented;
};

} // namespace vz
