#include "discovery/connectivity/CheckInterval.h"

namespace vz {

int checkIntervalMs(const QByteArray& setting)
{
    bool number = false;
    const int ms = setting.trimmed().toInt(&number);
    return number && ms >= ShortestCheckIntervalMs && ms <= DefaultCheckIntervalMs ? ms : DefaultCheckIntervalMs;
}

} // namespace vz
