/*
 * Starts, stops, queries and lists systemd services through blocking D-Bus calls. Start, stop and
 * the running test first refuse a foreign machine or a dead bus, then send their calls over the
 * shared connection and sort the replies: a manager that does not answer raises EServiceException,
 * while other errors become a false result or, for a start, possibly an exception with systemd's
 * text. Listing goes its own way and reports a failure through its error text and a false result.
 */
#include "platform/services/SystemdServiceManager.h"

#include "platform/services/SystemdUnitInfo.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace vz {
namespace {

const QString Service = QStringLiteral("org.freedesktop.systemd1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString UnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString NoSuchUnit = QStringLiteral("org.freedesktop.systemd1.NoSuchUnit");
// systemd's answer to a name no unit can carry ("Unit name ... is not valid.").
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString ServiceSuffix = QStringLiteral(".service");

QString notAvailableText()
{
    return QStringLiteral("the servicemanager is not available");
}

// The suffix is added without a check, so names must come without it: "svcRavlin.service" would
// become "svcRavlin.service.service".
QString unitName(const QString& name)
{
    return name + ServiceSuffix;
}

// The errors that mean nobody answers for systemd on this bus.
bool isUnavailable(const QDBusError::ErrorType type)
{
    // Timeouts belong here too: a manager that does not answer in time is reported like one that
    // is not there.
    switch (type) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return true;
    default:
        return false;
    }
}

bool isError(const QDBusMessage& reply)
{
    // Tests for "not a reply" rather than for an error message, so the invalid message of a call
    // that could not be sent counts as well.
    return reply.type() != QDBusMessage::ReplyMessage;
}

// Active in the sense of the service list: anything that is not stopped.
bool isActiveState(const QString& activeState)
{
    // "inactive" and "failed" match none of these, so a crashed service counts as stopped.
    return activeState == QLatin1String("active") || activeState == QLatin1String("reloading")
        || activeState == QLatin1String("activating") || activeState == QLatin1String("deactivating");
}

} // namespace

SystemdServiceManager::SystemdServiceManager(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    registerSystemdDBusTypes();
}

void SystemdServiceManager::requireManager(const QString& machine) const
{
    // Only the local machine's manager can be reached.
    if (!machine.isEmpty() || !m_bus.isConnected()) {
        throw EServiceException(notAvailableText());
    }
}

// Blocks until the reply or the default D-Bus timeout. A failure comes back as an error message,
// not as an exception, so the caller has to test the reply.
QDBusMessage SystemdServiceManager::callManager(const QString& method, const QVariantList& arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, method);
    call.setArguments(arguments);
    return m_bus.call(call);
}

// Runs before a caller's own error test; what is left after it is an answer about the unit, such
// as NoSuchUnit.
void SystemdServiceManager::throwIfUnavailable(const QDBusMessage& reply)
{
    if (!isError(reply)) {
        return;
    }
    // A bus that tried to start systemd on demand and failed: no manager either.
    if (isUnavailable(QDBusError(reply).type())
        || reply.errorName().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."))) {
        throw EServiceException(notAvailableText());
    }
}

// Works in two steps: GetUnit turns the name into the unit's object path, then the two states are
// read from that object. GetUnit knows loaded units only, so an installed unit may give an empty
// result too.
std::optional<SystemdServiceManager::UnitState> SystemdServiceManager::unitState(const QString& name) const
{
    const QDBusMessage unit = callManager(QStringLiteral("GetUnit"), {unitName(name)});
    throwIfUnavailable(unit);
    if (isError(unit) || unit.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QString path = qvariant_cast<QDBusObjectPath>(unit.arguments().constFirst()).path();
    if (path.isEmpty()) {
        return std::nullopt;
    }

    const auto property = [&](const QString& propertyName) -> std::optional<QString> {
        QDBusMessage get = QDBusMessage::createMethodCall(Service, path, PropertiesInterface, QStringLiteral("Get"));
        get.setArguments({UnitInterface, propertyName});
        const QDBusMessage reply = m_bus.call(get);
        throwIfUnavailable(reply);
        if (isError(reply) || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        // Properties.Get wraps its value in a D-Bus variant, hence the second unwrapping before
        // the text can be read.
        return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString();
    };
    const std::optional<QString> activeState = property(QStringLiteral("ActiveState"));
    const std::optional<QString> subState = property(QStringLiteral("SubState"));
    // A unit unloaded between the calls counts as not there.
    if (!activeState || !subState) {
        return std::nullopt;
    }
    return UnitState {*activeState, *subState};
}

bool SystemdServiceManager::StartServiceByName(const QString& machine, const QString& name)
{
    requireManager(machine);
    // An empty state does not end the start, because StartUnit can load a unit that GetUnit does
    // not know. A "deactivating" unit goes on as well: it is about to stop and needs the new
    // start.
    const std::optional<UnitState> state = unitState(name);
    // Already running (or on its way): the start is not needed and reports false.
    if (state && isActiveState(state->activeState) && state->activeState != QLatin1String("deactivating")) {
        return false;
    }
    // "replace" lets this job take the place of a conflicting queued one, such as a pending stop.
    // The reply comes when the job is queued, so true does not mean that the service is up yet.
    const QDBusMessage reply = callManager(QStringLiteral("StartUnit"), {unitName(name), QStringLiteral("replace")});
    throwIfUnavailable(reply);
    if (!isError(reply)) {
        return true;
    }
    // A name no unit can carry (a path, a blank) names no service either.
    if (reply.errorName() == NoSuchUnit || reply.errorName() == InvalidArgs) {
        return false;
    }
    // Anything else (denied, masked, failed to load) is the caller's to hear.
    throw EServiceException(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
}

// Asks for no state beforehand. An unknown unit and a denied stop both give false; only a manager
// that cannot be reached raises.
bool SystemdServiceManager::StopServiceByName(const QString& machine, const QString& name)
{
    requireManager(machine);
    const QDBusMessage reply = callManager(QStringLiteral("StopUnit"), {unitName(name), QStringLiteral("replace")});
    throwIfUnavailable(reply);
    return !isError(reply);
}

bool SystemdServiceManager::IsServiceRunning(const QString& machine, const QString& name)
{
    requireManager(machine);
    const std::optional<UnitState> state = unitState(name);
    // Stricter than the test used for starting and listing: "activating" is not running yet, and
    // "active" with the substate "exited" has no process left.
    return state && state->activeState == QLatin1String("active") && state->subState == QLatin1String("running");
}

bool SystemdServiceManager::ListServices(
    const QString& machine, QString& errorText, bool withDisplayNames, QStringList& list)
{
    // Cleared first, so a text left by an earlier call cannot pass for a failure of this one. The
    // list is not cleared; names are appended to it.
    errorText.clear();
    if (!machine.isEmpty()) {
        errorText = notAvailableText();
        return false;
    }
    if (!m_bus.isConnected()) {
        const QString busError = m_bus.lastError().message();
        errorText = busError.isEmpty() ? notAvailableText() : busError;
        return false;
    }
    // The answer covers units of all types in all states; the loop below picks out the active
    // services.
    const QDBusMessage reply = callManager(QStringLiteral("ListUnits"), {});
    if (isError(reply)) {
        errorText = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return false;
    }
    SystemdUnitInfoList units;
    if (!reply.arguments().isEmpty()) {
        // The array arrives still packed; this unpacks it row by row with the operator>> of
        // SystemdUnitInfo.
        qvariant_cast<QDBusArgument>(reply.arguments().constFirst()) >> units;
    }
    for (const SystemdUnitInfo& unit : std::as_const(units)) {
        if (!unit.name.endsWith(ServiceSuffix) || !isActiveState(unit.activeState)) {
            continue;
        }
        // Cuts the 8 characters of ".service": "svcRavlin.service" gives "svcRavlin", or
        // "svcRavlin=" followed by the description when display names are wanted.
        const QString name = unit.name.chopped(ServiceSuffix.size());
        list << (withDisplayNames ? name + QLatin1Char('=') + unit.description : name);
    }
    return true;
}

} // namespace vz
