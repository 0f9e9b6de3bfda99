// The vendor's side end to end: installations of the real program report
// through nginx to the fleet service (its own process, SQLite), a bad
// release fails at five customers, the service's emergency stop runs the
// publisher's tool to set Rollout=0 and re-sign, and a fresh installation's
// next check is not offered the release.
#include "E2eFixture.h"
#include "NginxServer.h"
#include "common/gui/MainWindowControls.h"

#include "common/QStringPrinter.h"
#include "fleet/FleetStore.h"
#include "fleet/SqliteDatabase.h"
#include "platform/BuildVersion.h"
#include "tools/pebuilder/PeBuilder.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <httplib.h>

#include <gtest/gtest.h>

namespace vz::test {
namespace {

constexpr int Customers = 5;

class FleetEndToEndTest : public E2eFixture {
protected:
    void SetUp() override
    {
        fleetFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vzfleet_XXXXXX"));
        ASSERT_TRUE(fleetFolder->isValid());
        ASSERT_TRUE(QDir().mkpath(fleetFolder->filePath(QStringLiteral("izdavac"))));
        publish({QStringLiteral("keygen")});
        startFleet();
        ASSERT_GT(fleetPort, 0) << fleet.readAllStandardError().toStdString();
        E2eFixture::SetUp();
    }
    void TearDown() override
    {
        E2eFixture::TearDown();
        if (fleet.state() != QProcess::NotRunning) {
            fleet.terminate(); // SIGTERM to our own child
            fleet.waitForFinished(10000);
        }
    }

    std::unique_ptr<UpdateServer> makeServer(const QString& serverFolder, const QString& workFolder) override
    {
        const int port = fleetPort;
        return std::make_unique<NginxServer>(serverFolder, workFolder, [port](const QString& site) {
            // The shipped site with its script location taken from the fleet service's shipped snippet.
            QString snippet = QString::fromUtf8(readAll(QStringLiteral(VZ_FLEET_NGINX_SNIPPET)));
            snippet.replace(QStringLiteral("127.0.0.1:8090"), QStringLiteral("127.0.0.1:%1").arg(port));
            static const QRegularExpression script(
                QStringLiteral("    location = /logs/writelogfile\\.php \\{[^}]*\\}"));
            QString edited = site;
            edited.replace(script, snippet.mid(snippet.indexOf(QStringLiteral("\nlocation =")) + 1));
            return edited;
        });
    }

    QString publish(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(fleetFolder->filePath(QStringLiteral("izdavac")));
        process.start(QStringLiteral(VZ_PUBLISH_TOOL), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    void startFleet()
    {
        const QString config = fleetFolder->filePath(QStringLiteral("fleet.conf"));
        writeFile(config,
            QStringLiteral("[Storage]\nSQLite=%1\n[Stop]\nMinCustomers=5\nMaxFailedPercent=20\nCheckSeconds=1\n"
                           "Command=\"%2\" rollout \"%3\" {module} 0 --key \"%4\"\n")
                .arg(fleetFolder->filePath(QStringLiteral("fleet.sqlite")), QStringLiteral(VZ_PUBLISH_TOOL),
                    descriptionPath(), fleetFolder->filePath(QStringLiteral("izdavac/vazazezaduz-publish.key")))
                .toUtf8());
        fleet.setProcessChannelMode(QProcess::SeparateChannels);
        fleet.start(QStringLiteral(VZ_FLEET_SERVICE),
            {QStringLiteral("--config"), config, QStringLiteral("--port"), QStringLiteral("0"),
                QStringLiteral("--print-port")});
        if (!fleet.waitForStarted(10000) || !fleet.waitForReadyRead(30000)) {
            return;
        }
        fleetPort = QString::fromLatin1(fleet.readLine()).trimmed().toInt();
    }

    // Where the update server's description lies; known before the fixture makes the folder.
    QString descriptionPath() const { return root.filePath(QStringLiteral("server/update/update.txt")); }

    std::string fleetPage() const
    {
        httplib::Client client("127.0.0.1", fleetPort);
        const auto result = client.Get("/");
        return result ? result->body : std::string();
    }

    void setCustomer(const QString& customer) const
    {
        db->exec(QStringLiteral("UPDATE PARAMETRI SET VREDNOST = :v WHERE NAZIV = 'custid'"),
            {{QStringLiteral("v"), customer}});
    }

    std::unique_ptr<QTemporaryDir> fleetFolder;
    QProcess fleet;
    int fleetPort = 0;
};

QByteArray program(quint16 build)
{
    pe::PeOptions options;
    options.fileVersion = {1, 0, 0, build};
    return pe::buildPe(options);
}

TEST_F(FleetEndToEndTest, BadReleaseIsStoppedAndAFreshInstallationIsNotOfferedIt)
{
    ASSERT_EQ(descriptionPath(), serverRoot + QStringLiteral("/update/update.txt"));
    install.trustedKeys = {QByteArray::fromBase64(
        readAll(fleetFolder->filePath(QStringLiteral("izdavac/vazazezaduz-publish.pub"))).trimmed())};
    const QString knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
    writeProgram(knjige, 1, 0, 0, 1);
    const QByteArray oldKnjige = readAll(knjige);
    addModule(20, knjige, QStringLiteral("1.0.0.1"));
    // The bad release: the file on the server is not the one the description names.
    const QByteArray served = program(2);
    const QString url = serve(QStringLiteral("Knjige.exe"), served);
    offer("[20]\r\nVer=1.0.0.2\r\nDatVer=8.3.2024\r\nURL=" + url.toUtf8()
        + "\r\nSHA256=" + QCryptographicHash::hash("drugi fajl", QCryptographicHash::Sha256).toHex()
        + "\r\nSize=" + QByteArray::number(served.size()) + "\r\nRollout=100\r\n");
    publish({QStringLiteral("sign"), descriptionPath()});
    platform.startAnswer = TStartChoice {};

    for (int i = 1; i <= Customers; ++i) {
        setCustomer(QStringLiteral("KUPAC-%1").arg(i));
        TfrmVazaZezaduz& w = start({});
        ASSERT_TRUE(QTest::qWaitFor([&w] { return controlsOf(w).lvUpdProgData->topLevelItemCount() == 1; }, 30000))
            << logLines().join(u'\n').toStdString();
        controlsOf(w).btnStart->click();
        EXPECT_EQ(readAll(knjige), oldKnjige) << "a file that fails its digest is never installed";
        window.reset();
    }

    // The service stops the release and its command sets Rollout=0 and signs again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return readAll(descriptionPath()).contains("Rollout=0\r\n"); }, 30000))
        << fleet.readAllStandardError().toStdString();
    const std::string page = fleetPage();
    EXPECT_NE(page.find("ZAUSTAVLJENO"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"offered n\">5</td><td class=\"started n\">5</td><td class=\"finished n\">0</td>"
                        "<td class=\"failed n\">5</td>"),
        std::string::npos)
        << page;

    // A fresh installation checks the re-signed description: the release is not offered, and the log says why.
    // It has consented to the daily inventory report.
    setCustomer(QStringLiteral("KUPAC-NOVI"));
    install.dailyInventory = true;
    TfrmVazaZezaduz& fresh = start({});
    const QString halted
        = QStringLiteral("Sekcija [20]: uvođenje verzije 1.0.0.2 je zaustavljeno (Rollout=0); verzija se ne nudi.");
    ASSERT_TRUE(QTest::qWaitFor([this, &halted] { return !logLines().filter(halted).isEmpty(); }, 30000))
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(controlsOf(fresh).lvUpdProgData->topLevelItemCount(), 0);
    EXPECT_FALSE(controlsOf(fresh).btnStart->isEnabled());
    EXPECT_EQ(logLines().filter(QStringLiteral("serijski broj 2")).size(), 1) << "the stop's signature was accepted";

    // Every report nginx passed on is in the service's store, whole and in order;
    // the check's own report is queued, not awaited, so it is waited for here.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return !server->reports().filter(QStringLiteral("] Inventory: program ")).isEmpty(); }, 30000));
    QStringList passed;
    for (const QString& line : server->reports()) {
        EXPECT_TRUE(line.endsWith(QStringLiteral("\tok"))) << line.toStdString();
        passed << line.section(u'\t', 0, 0);
    }
    const fleet::FleetStore store(
        std::make_unique<fleet::SqliteDatabase>(fleetFolder->filePath(QStringLiteral("fleet.sqlite"))));
    QStringList stored;
    for (const fleet::Report& report : store.reports()) {
        stored << QStringLiteral("[%1] %2").arg(report.customer, report.message);
        EXPECT_EQ(report.source, QStringLiteral("127.0.0.1"));
    }
    EXPECT_EQ(stored, passed);
    EXPECT_EQ(stored.filter(QStringLiteral("[KUPAC-NOVI] Inventory: program ")).size(), 1)
        << stored.join(u'\n').toStdString();
    EXPECT_EQ(stored.filter(QStringLiteral("Inventory:")).size(), 1) << "only with consent";
    EXPECT_TRUE(stored.contains(QStringLiteral(
        "[KUPAC-NOVI] Inventory: program %1; modules 14=0.0.0.0, 20=1.0.0.1, 50=0.0.0.0, 99=2.1.0.7, 100=7.3.0.5")
                                    .arg(QString::fromLatin1(buildVersion()))))
        << stored.join(u'\n').toStdString();
    EXPECT_GE(
        stored.filter(QStringLiteral("New version: modulid: 20 not installed, version: 1.0.0.2")).size(), Customers);
    ASSERT_EQ(store.stopped().size(), 1);
    EXPECT_EQ(store.stopped().at(0).version, QStringLiteral("1.0.0.2"));
}

} // namespace
} // namespace vz::test
