/*
 * Answers service requests from a list in memory, steered by what the test has set beforehand.
 * Each request is recorded first, then meets the check for an unavailable manager, and only then
 * looks at the services. Lookups by name go through find(), so the name rule and the comparison
 * without case hold for settings and requests alike. A setting for a name that was not added has
 * no effect, so addService() has to come first.
 */
#include "common/FakeServiceManager.h"

namespace vz {
namespace {

// systemd's rule for the name before ".service": ASCII letters, digits and
// the signs : - _ . \ @, the whole unit name shorter than 256.
bool canBeUnitName(const QString& name)
{
    constexpr qsizetype suffixLength = 8; // ".service"
    // The longest name that passes has 247 characters, as 247 + 8 is 255; one more makes 256 and
    // fails.
    if (name.isEmpty() || name.size() + suffixLength >= 256 || name.startsWith(QLatin1Char('@')))
        return false;
    // Compares code units with fixed ranges, because QChar::isLetter() would also accept letters
    // beyond ASCII, such as ž.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u':' || u == u'-' || u == u'_' || u == u'.' || u == u'\\' || u == u'@';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

void FakeServiceManager::addService(const QString& name, State state, const QString& displayName)
{
    if (!canBeUnitName(name))
        return;
    // A known name is updated, not added twice. Its first spelling stays, and so do afterStop,
    // stopFails and startError.
    if (Service* existing = find(name)) {
        existing->state = state;
        existing->displayName = displayName;
        return;
    }
    Service service;
    service.name = name;
    service.displayName = displayName.isEmpty() ? name : displayName;
    service.state = state;
    m_services << service;
}

void FakeServiceManager::setStateAfterStop(const QString& name, State state)
{
    if (Service* service = find(name))
        service->afterStop = state;
}

void FakeServiceManager::setStopFails(const QString& name, bool fails)
{
    if (Service* service = find(name))
        service->stopFails = fails;
}

void FakeServiceManager::setStartError(const QString& name, const QString& message)
{
    if (Service* service = find(name))
        service->startError = message;
}

void FakeServiceManager::setUnavailable(bool unavailable, const QString& listErrorText)
{
    m_unavailable = unavailable;
    m_listErrorText = listErrorText;
}

void FakeServiceManager::setListingRaises(const QString& errorText, const QString& message)
{
    m_listingRaisesText = errorText;
    m_listingRaisesMessage = message;
}

bool FakeServiceManager::hasService(const QString& name) const
{
    return find(name) != nullptr;
}

FakeServiceManager::State FakeServiceManager::state(const QString& name) const
{
    const Service* service = find(name);
    return service ? service->state : State::Stopped;
}

// The pointer leads into m_services, so it must not be kept across an addService() call, which may
// move the entries.
FakeServiceManager::Service* FakeServiceManager::find(const QString& name)
{
    if (!canBeUnitName(name))
        return nullptr;
    for (Service& service : m_services) {
        if (service.name.compare(name, Qt::CaseInsensitive) == 0)
            return &service;
    }
    return nullptr;
}

const FakeServiceManager::Service* FakeServiceManager::find(const QString& name) const
{
    // Shares the lookup with the other overload, so that both follow the same rules; the result
    // goes back as const.
    return const_cast<FakeServiceManager*>(this)->find(name);
}

void FakeServiceManager::record(const QString& call, const QString& machine, const QString& name)
{
    // Compared before this call is added: with a limit of 2, the first two calls see 0 and 1 and
    // pass, the third sees 2 and finds the manager gone. A negative limit turns this off.
    // clearCalls() restarts the count but does not bring the manager back.
    if (m_unavailableAfterCalls >= 0 && m_calls.size() >= m_unavailableAfterCalls)
        m_unavailable = true;
    QString entry = call;
    // The machine appears only in the record, as in "StopServiceByName \\srv svcRavlin"; it plays
    // no part in finding the service.
    if (!machine.isEmpty())
        entry += QStringLiteral(" \\\\") + machine;
    if (!name.isEmpty())
        entry += QLatin1Char(' ') + name;
    m_calls << entry;
}

void FakeServiceManager::requireAvailable() const
{
    if (m_unavailable)
        throw EServiceException(QStringLiteral("the servicemanager is not available"));
}

bool FakeServiceManager::StartServiceByName(const QString& machine, const QString& name)
{
    // Recorded before the check, so that a refused call is in the list too and the call limit can
    // already act on this call.
    record(QStringLiteral("StartServiceByName"), machine, name);
    requireAvailable();
    Service* service = find(name);
    if (service == nullptr)
        return false;
    // Comes before the test for a running service, so a set error is raised in that state as well.
    if (!service->startError.isEmpty())
        throw EServiceException(service->startError);
    // Only Running counts as already started; a service in StopPending goes back to Running and
    // gives true.
    if (service->state == State::Running)
        return false;
    service->state = State::Running;
    return true;
}

bool FakeServiceManager::StopServiceByName(const QString& machine, const QString& name)
{
    record(QStringLiteral("StopServiceByName"), machine, name);
    requireAvailable();
    Service* service = find(name);
    if (service == nullptr || service->stopFails || service->state == State::Stopped)
        return false;
    // True means that the request was accepted, not that the service has stopped: with afterStop
    // at StopPending or Running it is still listed afterwards.
    service->state = service->afterStop;
    return true;
}

bool FakeServiceManager::IsServiceRunning(const QString& machine, const QString& name)
{
    record(QStringLiteral("IsServiceRunning"), machine, name);
    requireAvailable();
    const Service* service = find(name);
    return service != nullptr && service->state == State::Running;
}

bool FakeServiceManager::ListServices(
    const QString& machine, QString& errorText, bool withDisplayNames, QStringList& list)
{
    record(QStringLiteral("ListServices"), machine);
    errorText.clear();
    if (m_unavailable) {
        errorText = m_listErrorText;
        return false;
    }
    // Raises before anything is added, so the caller is left with the error text and an unchanged
    // list.
    if (!m_listingRaisesMessage.isEmpty()) {
        errorText = m_listingRaisesText;
        throw EServiceException(m_listingRaisesMessage);
    }
    // Appends to the caller's list without clearing it. StopPending services are included,
    // although IsServiceRunning() gives false for them.
    for (const Service& service : std::as_const(m_services)) {
        if (service.state == State::Stopped)
            continue;
        list << (withDisplayNames ? service.name + QLatin1Char('=') + service.displayName : service.name);
    }
    return true;
}

} // namespace vz
