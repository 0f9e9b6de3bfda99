#pragma once

namespace vz {

// The window's own state between runs, read and changed by its timers'
// handlers on the window's thread: the update check, the delayed start, the
// tray.
struct WindowState {
    qint32 StartDelaySecs = 0; // left of the delayed start's countdown
    bool bStartDelay = false; // the next start goes without the start dialog
    bool BaloonShowed = false;
    bool fProcessingUpdFile = false; // a check is on its way or its offer waits for Start
};

} // namespace vz
