#pragma once

#include "platform/Error.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vz {

class TIniFile;

class UnattendedPolicyError : public Error {
public:
    using Error::Error;
};

// A daily span of local time in which unattended runs may start, such as
// 22:00-05:00; a start after its end crosses midnight.
class MaintenanceWindow {
public:
    // Minutes after midnight; they differ.
    MaintenanceWindow(int startMinute, int endMinute);

    int startMinute() const { return m_start; }
    int endMinute() const { return m_end; }
    int lengthMinutes() const;
    // "22:00-05:00"
    QString text() const;

    // The end of the span `now` lies in; nothing when it lies in none.
    std::optional<QDateTime> endOfCurrent(const QDateTime& now) const;
    // The first start of the span after `now`.
    QDateTime nextStart(const QDateTime& now) const;

private:
    int m_start;
    int m_end;
};

// Whether an unattended run may start now, and if not, from when on.
struct StartDecision {
    enum class Kind { Start, OutsideWindow, TooLate };
    Kind kind = Kind::Start;
    QDateTime notBefore; // OutsideWindow, TooLate: the next window's start
    QDateTime windowEnd; // Start inside a window, TooLate: the end of the current one
};

// The [Unattended] section of the installation file: what the service may do
// without anyone at the machine. Every key is optional.
struct UnattendedPolicy {
    static constexpr int DefaultCheckIntervalMinutes = 30;
    static constexpr int DefaultRunReserveMinutes = 30;

    std::optional<MaintenanceWindow> window; // none: at any time
    int checkIntervalMinutes = DefaultCheckIntervalMinutes;
    // A run is not started when less than this is left of the window (or
    // less than the last run took, when that was longer).
    int runReserveMinutes = DefaultRunReserveMinutes;
    bool powerOff = false;
    bool selfUpdate = true;
    // How the service tells whether the network works: the system's connected
    // state ("system", CheckNetMethod 0), or pinging the hosts ("ping").
    bool pingHosts = false;

    // Throws UnattendedPolicyError naming the key and the value for a value
    // that is not one of the documented forms; `path` names the file in it.
    static UnattendedPolicy fromIni(const TIniFile& ini, const QString& path);

    // `lastRunSecs`: how long the last run took, 0 when unknown.
    StartDecision decide(const QDateTime& now, qint64 lastRunSecs) const;
};

} // namespace vz
