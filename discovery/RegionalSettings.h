#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vz {

// The user's short date and long time formats (Qt format strings). Taken from
// the system locale in the program; tests fix them.
struct RegionalSettings {
    QString shortDateFormat; // e.g. "d.M.yyyy"
    QString longTimeFormat;  // e.g. "HH:mm:ss"

    static RegionalSettings fromSystem();

    // Short date, one blank, long time: the time stamp of log lines and of
    // date-time values turned into text.
    QString formatDateTime(const QDateTime& dateTime) const;

    // Reads what formatDateTime or the short date format alone writes.
    std::optional<QDateTime> parseDateTime(const QString& text) const;
};

} // namespace vz
