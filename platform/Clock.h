#pragma once

#include <QDateTime>

namespace vz {

// Local wall-clock time. Passed in so that tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
};

// Without TZ the C library looks at /etc/localtime again for every local time
// it works out (a few hundred times per update check); with TZ naming that
// same file it reads it once. A TZ already set is left as it is. Called at
// the start, before any thread: a change of the system's zone then takes
// effect at the next start.
void readLocalTimeZoneOnce();

} // namespace vz
