/*
 * Supplies the current local time, and sets TZ to the system's zone file only when unset.
 */
#include "platform/Clock.h"

#include <cstdlib>
#include <ctime>

namespace vz {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

void readLocalTimeZoneOnce()
{
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
    }
}

} // namespace vz
