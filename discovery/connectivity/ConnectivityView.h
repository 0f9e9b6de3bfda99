#pragma once

#include <QString>

namespace vz {

// What the connectivity monitor needs of the main window.
class ConnectivityView {
public:
    virtual ~ConnectivityView() = default;
    // Shows the state on indInternetStatus.
    virtual void SetInternetStatus(bool up) = 0;
    // The update check.
    virtual void CheckForUpdates() = 0;
    // No echo can be sent (reason in Serbian): the system's connected state is
    // used from now on. Called once.
    virtual void echoUnavailable(const QString& reason) = 0;
    // True once the program has been told to end.
    virtual bool applicationTerminated() const = 0;
};

} // namespace vz
