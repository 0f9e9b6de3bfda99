#pragma once

#include "platform/services/ServiceManager.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vz {

// Services kept in memory, for tests and demonstrations. Every call is
// recorded in order ("ListServices", "StopServiceByName svcRavlin", ...).
// Names are compared without regard to case, as service names are. A name
// no systemd unit can carry (a path, a blank, a letter beyond ASCII) is never
// a service, as with systemd: starting, stopping or asking about it gives false.
class FakeServiceManager final : public ServiceManager {
public:
    enum class State { Stopped, Running, StopPending };

    // A name no unit can carry is not added.
    void addService(const QString& name, State state = State::Running, const QString& displayName = {});
    // What a stop request leaves behind; Stopped unless told otherwise.
    void setStateAfterStop(const QString& name, State state);
    // The stop request is refused (StopServiceByName gives false).
    void setStopFails(const QString& name, bool fails = true);
    // The start raises EServiceException with this message; empty: the start works.
    void setStartError(const QString& name, const QString& message);
    // The manager cannot be reached: start, stop and query raise, the listing gives false.
    void setUnavailable(bool unavailable, const QString& listErrorText = QStringLiteral("Pristup je odbijen."));
    // The manager goes away once this many calls have been made (the next call finds it unavailable).
    void setUnavailableAfterCalls(int calls) { m_unavailableAfterCalls = calls; }
    // The listing sets errorText and then raises with the message (a failure half-way through).
    void setListingRaises(const QString& errorText, const QString& message);

    bool hasService(const QString& name) const;
    State state(const QString& name) const; // Stopped for an unknown service
    QStringList calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    bool StartServiceByName(const QString& machine, const QString& name) override;
    bool StopServiceByName(const QString& machine, const QString& name) override;
    bool IsServiceRunning(const QString& machine, const QString& name) override;
    bool ListServices(const QString& machine, QString& errorText, bool withDisplayNames, QStringList& list) override;

private:
    struct Service {
        QString name;
        QString displayName;
        State state = State::Stopped;
        State afterStop = State::Stopped;
        bool stopFails = false;
        QString startError;
    };

    Service* find(const QString& name);
    const Service* find(const QString& name) const;
    void record(const QString& call, const QString& machine, const QString& name = {});
    void requireAvailable() const;

    QList<Service> m_services;
    QStringList m_calls;
    bool m_unavailable = false;
    int m_unavailableAfterCalls = -1;
    QString m_listErrorText;
    QString m_listingRaisesText;
    QString m_listingRaisesMessage;
};

} // namespace vz
