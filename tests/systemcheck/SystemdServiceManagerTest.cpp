#include "platform/services/SystemdServiceManager.h"

#include "platform/services/SystemdUnitInfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vz {
namespace {

const QString NotAvailable = QStringLiteral("the servicemanager is not available");

// Every operation that must raise when nobody answers for systemd.
void expectUnavailable(SystemdServiceManager& services, const QString& machine = {})
{
    const std::function<void()> operations[] = {
        [&] { services.StartServiceByName(machine, QStringLiteral("svcRavlin")); },
        [&] { services.StopServiceByName(machine, QStringLiteral("svcRavlin")); },
        [&] { services.IsServiceRunning(machine, QStringLiteral("svcRavlin")); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "no error raised";
        } catch (const EServiceException& e) {
            EXPECT_EQ(e.message(), NotAvailable);
        }
    }
    QString errorText;
    QStringList list;
    EXPECT_FALSE(services.ListServices(machine, errorText, false, list));
    EXPECT_FALSE(errorText.isEmpty());
    EXPECT_TRUE(list.isEmpty());
}

TEST(SystemdServiceManager, BusThatIsNotThereMakesTheManagerUnavailable)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString name = QStringLiteral("vz-no-bus");
    QDBusConnection bus
        = QDBusConnection::connectToBus(QStringLiteral("unix:path=") + temp.path() + QStringLiteral("/none"), name);
    ASSERT_FALSE(bus.isConnected());
    SystemdServiceManager services(bus);
    expectUnavailable(services);
    QDBusConnection::disconnectFromBus(name);
}

// A message bus of our own, so the calls travel over real D-Bus.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_temp.isValid())
            return;
        // No service folders: nothing is activated on demand, a missing name stays missing.
        const QString config = m_temp.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QByteArrayLiteral("<busconfig><type>session</type><listen>unix:path=")
            + QFile::encodeName(m_temp.filePath(QStringLiteral("bus")))
            + QByteArrayLiteral("</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                "<allow own=\"*\"/></policy></busconfig>\n"));
        file.close();
        m_daemon.start(daemon,
            {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return m_address; }

private:
    QTemporaryDir m_temp;
    QProcess m_daemon;
    QString m_address;
};

struct FakeUnit {
    QString name;
    QString description;
    QString activeState;
    QString subState;
    bool startDenied = false;
};

// The units of the stand-in systemd, shared by the manager and unit objects.
class UnitTable {
public:
    void add(const FakeUnit& unit)
    {
        QMutexLocker lock(&m_mutex);
        m_units << unit;
    }
    int indexOf(const QString& name) const
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < m_units.size(); ++i) {
            if (m_units.at(i).name == name)
                return i;
        }
        return -1;
    }
    FakeUnit at(int index) const
    {
        QMutexLocker lock(&m_mutex);
        return m_units.at(index);
    }
    QList<FakeUnit> all() const
    {
        QMutexLocker lock(&m_mutex);
        return m_units;
    }
    void setState(int index, const QString& active, const QString& sub)
    {
        QMutexLocker lock(&m_mutex);
        m_units[index].activeState = active;
        m_units[index].subState = sub;
    }
    void record(const QString& call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    static QString path(int index) { return QStringLiteral("/org/freedesktop/systemd1/unit/u%1").arg(index); }

private:
    mutable QMutex m_mutex;
    QList<FakeUnit> m_units;
    QStringList m_calls;
};

class StandInManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")

public:
    explicit StandInManager(UnitTable& units)
        : m_units(units)
    {
    }

public Q_SLOTS:
    vz::SystemdUnitInfoList ListUnits()
    {
        m_units.record(QStringLiteral("ListUnits"));
        SystemdUnitInfoList list;
        const QList<FakeUnit> all = m_units.all();
        for (int i = 0; i < all.size(); ++i) {
            SystemdUnitInfo info;
            info.name = all.at(i).name;
            info.description = all.at(i).description;
            info.loadState = QStringLiteral("loaded");
            info.activeState = all.at(i).activeState;
            info.subState = all.at(i).subState;
            info.path = QDBusObjectPath(UnitTable::path(i));
            info.jobPath = QDBusObjectPath(QStringLiteral("/"));
            list << info;
        }
        return list;
    }
    QDBusObjectPath GetUnit(const QString& name)
    {
        const int index = find(name);
        return QDBusObjectPath(index < 0 ? QStringLiteral("/") : UnitTable::path(index));
    }
    QDBusObjectPath StartUnit(const QString& name, const QString& mode)
    {
        m_units.record(QStringLiteral("StartUnit %1 %2").arg(name, mode));
        if (!requireValidName(name))
            return {};
        const int index = find(name);
        if (index < 0)
            return QDBusObjectPath(QStringLiteral("/"));
        if (m_units.at(index).startDenied) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Access denied"));
            return {};
        }
        m_units.setState(index, QStringLiteral("active"), QStringLiteral("running"));
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1"));
    }
    QDBusObjectPath StopUnit(const QString& name, const QString& mode)
    {
        m_units.record(QStringLiteral("StopUnit %1 %2").arg(name, mode));
        if (!requireValidName(name))
            return {};
        const int index = find(name);
        if (index < 0)
            return QDBusObjectPath(QStringLiteral("/"));
        m_units.setState(index, QStringLiteral("inactive"), QStringLiteral("dead"));
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/2"));
    }

private:
    // As systemd loading a unit for a job: a name no unit can have (a path,
    // a blank, no type suffix) is refused before any unit is looked for.
    // GetUnit only looks up and answers NoSuchUnit for it.
    bool requireValidName(const QString& name)
    {
        static const QRegularExpression valid(
            QStringLiteral("^[A-Za-z0-9:_.\\\\-]+(@[A-Za-z0-9:_.\\\\-]*)?\\.[a-z]+$"));
        if (name.size() < 256 && valid.match(name).hasMatch())
            return true;
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
            QStringLiteral("Unit name %1 is not valid.").arg(name));
        return false;
    }

    // As systemd: an unknown unit is the NoSuchUnit error.
    int find(const QString& name)
    {
        const int index = m_units.indexOf(name);
        if (index < 0)
            sendErrorReply(
                QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), QStringLiteral("Unit %1 not loaded.").arg(name));
        return index;
    }

    UnitTable& m_units;
};

class StandInUnit : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Unit")
    Q_PROPERTY(QString ActiveState READ activeState)
    Q_PROPERTY(QString SubState READ subState)

public:
    StandInUnit(UnitTable& units, int index)
        : m_units(units)
        , m_index(index)
    {
    }
    QString activeState() const { return m_units.at(m_index).activeState; }
    QString subState() const { return m_units.at(m_index).subState; }

private:
    UnitTable& m_units;
    int m_index;
};

// systemd's part played on the private bus from a thread of its own, so the
// manager's blocking calls are answered.
class SystemdOnPrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not be started";
        registerSystemdDBusTypes();
        m_units.add({QStringLiteral("svcRavlin.service"), QStringLiteral("Ravlin informacioni server"),
            QStringLiteral("active"), QStringLiteral("running")});
        m_units.add({QStringLiteral("cron.service"), QStringLiteral("Regular background program processing daemon"),
            QStringLiteral("active"), QStringLiteral("running")});
        m_units.add({QStringLiteral("FIBSBackupService.service"), QStringLiteral("FIBS Backup"),
            QStringLiteral("inactive"), QStringLiteral("dead")});
        m_units.add({QStringLiteral("setup.service"), QStringLiteral("One-time setup"), QStringLiteral("active"),
            QStringLiteral("exited")});
        m_units.add({QStringLiteral("dbus.socket"), QStringLiteral("D-Bus Socket"), QStringLiteral("active"),
            QStringLiteral("listening")});
        m_units.add({QStringLiteral("going.service"), QStringLiteral("Stopping"), QStringLiteral("deactivating"),
            QStringLiteral("stop-sigterm")});
        m_units.add({QStringLiteral("locked.service"), QStringLiteral("Locked"), QStringLiteral("inactive"),
            QStringLiteral("dead"), true});

        m_thread.start();
        m_manager = std::make_unique<StandInManager>(m_units);
        m_manager->moveToThread(&m_thread);
        for (int i = 0; i < m_units.all().size(); ++i) {
            m_unitObjects.push_back(std::make_unique<StandInUnit>(m_units, i));
            m_unitObjects.back()->moveToThread(&m_thread);
        }
        QDBusConnection server = QDBusConnection::connectToBus(m_bus.address(), ServerName);
        ASSERT_TRUE(server.isConnected());
        ASSERT_TRUE(server.registerObject(
            QStringLiteral("/org/freedesktop/systemd1"), m_manager.get(), QDBusConnection::ExportAllSlots));
        for (size_t i = 0; i < m_unitObjects.size(); ++i)
            ASSERT_TRUE(server.registerObject(
                UnitTable::path(static_cast<int>(i)), m_unitObjects[i].get(), QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.systemd1")));

        m_client = QDBusConnection::connectToBus(m_bus.address(), ClientName);
        ASSERT_TRUE(m_client.isConnected());
    }

    void TearDown() override
    {
        // The connection closes later on its own thread and then lets go of
        // the objects still registered; by then ours are gone.
        QDBusConnection(ServerName)
            .unregisterObject(QStringLiteral("/org/freedesktop/systemd1"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(ClientName);
        QDBusConnection::disconnectFromBus(ServerName);
        m_thread.quit();
        m_thread.wait();
    }

    // Leaves the bus to the manager alone.
    void withdrawStandIn()
    {
        QDBusConnection server(ServerName);
        server.unregisterService(QStringLiteral("org.freedesktop.systemd1"));
    }

    const QString ServerName = QStringLiteral("vz-standin-systemd");
    const QString ClientName = QStringLiteral("vz-standin-client");
    PrivateBus m_bus;
    UnitTable m_units;
    QThread m_thread;
    std::unique_ptr<StandInManager> m_manager;
    std::vector<std::unique_ptr<StandInUnit>> m_unitObjects;
    QDBusConnection m_client {QString()};
};

TEST_F(SystemdOnPrivateBusTest, ListsActiveServiceUnitsWithoutTheSuffix)
{
    SystemdServiceManager services(m_client);
    QString errorText = QStringLiteral("stale");
    QStringList list;
    EXPECT_TRUE(services.ListServices(QString(), errorText, false, list));
    EXPECT_TRUE(errorText.isEmpty());
    EXPECT_EQ(list,
        (QStringList {
            QStringLiteral("svcRavlin"), QStringLiteral("cron"), QStringLiteral("setup"), QStringLiteral("going")}));

    QStringList named;
    EXPECT_TRUE(services.ListServices(QString(), errorText, true, named));
    EXPECT_EQ(named.constFirst(), QStringLiteral("svcRavlin=Ravlin informacioni server"));
    EXPECT_EQ(named.size(), 4);
}

TEST_F(SystemdOnPrivateBusTest, RunningMeansActiveAndRunning)
{
    SystemdServiceManager services(m_client);
    const struct {
        const char* name;
        bool running;
    } cases[] = {
        {"svcRavlin", true}, {"FIBSBackupService", false}, {"setup", false}, {"going", false}, {"nema", false},
        {"dbus", false}, // dbus.socket is no service
    };
    for (const auto& c : cases)
        EXPECT_EQ(services.IsServiceRunning(QString(), QLatin1String(c.name)), c.running) << c.name;
}

TEST_F(SystemdOnPrivateBusTest, StopAndStart)
{
    SystemdServiceManager services(m_client);
    EXPECT_TRUE(services.StopServiceByName(QString(), QStringLiteral("svcRavlin")));
    EXPECT_FALSE(services.IsServiceRunning(QString(), QStringLiteral("svcRavlin")));
    EXPECT_TRUE(services.StartServiceByName(QString(), QStringLiteral("svcRavlin")));
    EXPECT_TRUE(services.IsServiceRunning(QString(), QStringLiteral("svcRavlin")));
    // Already running: no start is sent and the answer is false.
    EXPECT_FALSE(services.StartServiceByName(QString(), QStringLiteral("cron")));
    EXPECT_FALSE(services.StartServiceByName(QString(), QStringLiteral("nema")));
    EXPECT_FALSE(services.StopServiceByName(QString(), QStringLiteral("nema")));
    EXPECT_EQ(m_units.calls(),
        (QStringList {QStringLiteral("StopUnit svcRavlin.service replace"),
            QStringLiteral("StartUnit svcRavlin.service replace"), QStringLiteral("StartUnit nema.service replace"),
            QStringLiteral("StopUnit nema.service replace")}));
    try {
        services.StartServiceByName(QString(), QStringLiteral("locked"));
        ADD_FAILURE() << "a refused start must raise";
    } catch (const EServiceException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Access denied"));
    }
}

// systemd refuses a name no unit can carry (e.g. a program's path) as an
// invalid argument: for the caller there is no such service.
TEST_F(SystemdOnPrivateBusTest, NameNoUnitCanCarryIsNoSuchService)
{
    SystemdServiceManager services(m_client);
    const QString names[] = {QStringLiteral("/opt/FIBS/FIBSBackup"), QStringLiteral("FIBS Backup"),
        QStringLiteral("čuvar"), QString(300, QLatin1Char('a'))};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        try {
            EXPECT_FALSE(services.StartServiceByName(QString(), name));
            EXPECT_FALSE(services.StopServiceByName(QString(), name));
            EXPECT_FALSE(services.IsServiceRunning(QString(), name));
        } catch (const EServiceException& e) {
            ADD_FAILURE() << "raised: " << e.message().toStdString();
        }
        EXPECT_TRUE(m_units.calls().contains(QStringLiteral("StartUnit %1.service replace").arg(name)))
            << "systemd is asked, not second-guessed";
    }
    EXPECT_TRUE(services.IsServiceRunning(QString(), QStringLiteral("svcRavlin")));
}

TEST_F(SystemdOnPrivateBusTest, OtherMachineOrMissingSystemdIsUnavailable)
{
    SystemdServiceManager services(m_client);
    expectUnavailable(services, QStringLiteral("server2"));
    withdrawStandIn();
    expectUnavailable(services);
}

} // namespace
} // namespace vz

#include "SystemdServiceManagerTest.moc"
