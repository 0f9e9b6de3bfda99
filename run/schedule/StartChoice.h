#pragma once

#include <QTime>

namespace vz {

// What the start dialog returned when the user confirmed it.
struct TStartChoice {
    bool delayStart = false; // rbDelayStart checked (else rbStartNow)
    bool startZa = true; // rbStartZa checked (else rbStartU)
    int startZaIndex = 0; // selected item of cbStartZa
    QTime startU {17, 0}; // time of dtStartU
};

} // namespace vz
