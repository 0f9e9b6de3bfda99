#pragma once

#include "platform/Error.h"

#include <QString>
#include <QStringList>

namespace vz {

// The service manager could not be reached, or a service operation failed
// in a way the caller must hear about.
class EServiceException : public Error {
public:
    using Error::Error;
};

// The machine's service manager. Machine names the machine; empty is the
// local one (the only one supported here). Service names are the program's
// own ("svcRavlin"); implementations map them to their units.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;

    // True when the start was accepted; false when there is no such service
    // or it was already running. Raises EServiceException for other failures.
    virtual bool StartServiceByName(const QString& machine, const QString& name) = 0;
    // Sends the stop request without waiting for the stopped state.
    virtual bool StopServiceByName(const QString& machine, const QString& name) = 0;
    virtual bool IsServiceRunning(const QString& machine, const QString& name) = 0;
    // Names of the active services. False (and errorText set) when the
    // manager cannot be reached.
    virtual bool ListServices(const QString& machine, QString& errorText, bool withDisplayNames, QStringList& list) = 0;

protected:
    ServiceManager() = default;
    ServiceManager(const ServiceManager&) = default;
    ServiceManager& operator=(const ServiceManager&) = default;
};

} // namespace vz
