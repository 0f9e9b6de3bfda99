/*
 * Exercises the in-memory service manager that the system check tests use instead of a real one.
 * Services are registered with addService, driven through listing, start, stop and query, and then
 * compared with the states and the call log that the fake keeps. An ordinary refusal is the answer
 * false, while a start error set beforehand or an unavailable manager raises EServiceException.
 * The listing differs: when the manager is unavailable it returns false and fills the error text.
 */
#include "common/FakeServiceManager.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using State = FakeServiceManager::State;

TEST(FakeServiceManager, BehavesLikeTheServiceManagerContract)
{
    FakeServiceManager services;
    services.addService(QStringLiteral("svcRavlin"), State::Running, QStringLiteral("Ravlin informacioni server"));
    services.addService(QStringLiteral("FIBSBackupService"), State::Stopped);
    services.addService(QStringLiteral("cron"), State::StopPending);

    // Filled beforehand, so the check below proves that a successful listing clears it.
    QString errorText = QStringLiteral("stale");
    QStringList list;
    EXPECT_TRUE(services.ListServices(QString(), errorText, true, list));
    EXPECT_TRUE(errorText.isEmpty());
    // The flag true limits the listing to active services: stop-pending cron is in, stopped
    // FIBSBackupService is out. A service registered without a display name repeats its own name,
    // hence "cron=cron".
    EXPECT_EQ(
        list, (QStringList {QStringLiteral("svcRavlin=Ravlin informacioni server"), QStringLiteral("cron=cron")}));

    // Names match in any letter case, but the call log further down keeps the spelling the caller
    // used.
    EXPECT_FALSE(services.StartServiceByName(QString(), QStringLiteral("SVCRAVLIN"))) << "already running";
    EXPECT_TRUE(services.StopServiceByName(QString(), QStringLiteral("svcravlin")));
    EXPECT_FALSE(services.IsServiceRunning(QString(), QStringLiteral("svcRavlin")));
    EXPECT_FALSE(services.StopServiceByName(QString(), QStringLiteral("svcRavlin"))) << "not active";
    EXPECT_TRUE(services.StartServiceByName(QString(), QStringLiteral("svcRavlin")));
    EXPECT_TRUE(services.IsServiceRunning(QString(), QStringLiteral("svcRavlin")));
    EXPECT_FALSE(services.StartServiceByName(QString(), QStringLiteral("nema")));
    EXPECT_FALSE(services.StopServiceByName(QString(), QStringLiteral("nema")));
    EXPECT_FALSE(services.IsServiceRunning(QString(), QStringLiteral("nema")));

    // With an error set, the start raises instead of returning false as it does for "nema".
    services.setStartError(QStringLiteral("FIBSBackupService"), QStringLiteral("Servis je onemogućen."));
    EXPECT_THROW(services.StartServiceByName(QString(), QStringLiteral("FIBSBackupService")), EServiceException);

    EXPECT_EQ(services.calls().mid(0, 3),
        (QStringList {QStringLiteral("ListServices"), QStringLiteral("StartServiceByName SVCRAVLIN"),
            QStringLiteral("StopServiceByName svcravlin")}));
    // Refused and raising calls count too: 1 listing, 4 starts, 3 stops and 3 queries make 11.
    EXPECT_EQ(services.calls().size(), 11);
}

// As systemd: a path, a blank or a letter beyond ASCII can be no service's
// name; asking about one is asking about a service that is not there.
TEST(FakeServiceManager, NameNoUnitCanCarryIsNoService)
{
    // The 250 letters are too long as well: with ".service" they make 258, above systemd's limit
    // of 255 characters.
    const QString names[] = {QStringLiteral("/opt/FIBS/FIBSBackup"), QStringLiteral("FIBS Backup"),
        QStringLiteral("čuvar"), QString(), QString(250, QLatin1Char('a'))};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        FakeServiceManager services;
        services.addService(name, State::Stopped);
        // Registering such a name has no effect, and hasService itself leaves no trace in the call
        // log, so 3 calls remain.
        EXPECT_FALSE(services.hasService(name));
        EXPECT_FALSE(services.StartServiceByName(QString(), name));
        EXPECT_FALSE(services.StopServiceByName(QString(), name));
        EXPECT_FALSE(services.IsServiceRunning(QString(), name));
        EXPECT_EQ(services.calls().size(), 3);
    }
    FakeServiceManager services;
    // The counterexample: "@" is legal in a unit name and must not be rejected.
    services.addService(QStringLiteral("getty@tty1"), State::Stopped);
    EXPECT_TRUE(services.StartServiceByName(QString(), QStringLiteral("getty@tty1")));
}

TEST(FakeServiceManager, UnavailableManager)
{
    FakeServiceManager services;
    services.addService(QStringLiteral("svcRavlin"));
    services.setUnavailable(true, QStringLiteral("Pristup je odbijen."));

    QString errorText;
    QStringList list;
    EXPECT_FALSE(services.ListServices(QString(), errorText, false, list));
    EXPECT_EQ(errorText, QStringLiteral("Pristup je odbijen."));
    EXPECT_TRUE(list.isEmpty());
    // Closures let the loop give each operation its own try block; one raising does not hide the
    // others.
    const std::function<void()> operations[] = {
        [&] { services.StartServiceByName(QString(), QStringLiteral("svcRavlin")); },
        [&] { services.StopServiceByName(QString(), QStringLiteral("svcRavlin")); },
        [&] { services.IsServiceRunning(QString(), QStringLiteral("svcRavlin")); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "no error raised";
        } catch (const EServiceException& e) {
            // The raised text is fixed; the text given to setUnavailable reaches the caller
            // through the listing.
            EXPECT_EQ(e.message(), QStringLiteral("the servicemanager is not available"));
        }
    }
    // The failed stop must not have changed the state, which stays readable while the manager is
    // unavailable.
    EXPECT_EQ(services.state(QStringLiteral("svcRavlin")), State::Running);
}

} // namespace
} // namespace vz
