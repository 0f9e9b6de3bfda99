#pragma once

#include <QTime>

namespace vz {

// What the start dialog returned when the user confirmed it.
struct TStartChoice {
    bool DelayStart = false; // rbDelayStart checked (else rbStartNow)
    bool StartZa = true; // rbStartZa checked (else rbStartU)
    int StartZaIndex = 0; // selected item of cbStartZa
    QTime StartU {17, 0}; // time of dtStartU
};

} // namespace vz
