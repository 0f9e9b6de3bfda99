#pragma once

namespace vz {

// What the connectivity monitor found out; the monitor's, on the window's
// thread. The run takes InternetRadi along when it starts.
struct ConnectivityState {
    bool InternetRadi = false;
    qint32 PingListIndx = 0; // the ping host tried next
    bool StartThd = false; // the outstanding echo has answered
};

} // namespace vz
