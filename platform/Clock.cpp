#include "platform/Clock.h"

namespace vz {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

} // namespace vz
