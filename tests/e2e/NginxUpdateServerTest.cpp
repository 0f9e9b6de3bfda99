// One update end to end against nginx, a server we did not write: the
// conditional check (304), the reports, and a module download that broke off
// and goes on with Range at the next start.
#include "E2eFixture.h"
#include "NginxServer.h"
#include "common/gui/MainWindowControls.h"

#include "common/QStringPrinter.h"
#include "platform/http/PlainHttpClient.h"
#include "tools/pebuilder/PeBuilder.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vz::test {
namespace {

// Takes `limit` bytes and then fails, as a connection that drops does.
class DroppingDevice final : public QIODevice {
public:
    // Keeps a reference only: the target must be open for writing and outlive this object.
    DroppingDevice(QIODevice& target, qint64 limit)
        : m_target(target)
        , m_limit(limit)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    // QIODevice requires this override; the device is write-only, so there is nothing to give.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        // With a limit of 1000 and 600 bytes taken, a write of 700 passes on 400 and returns 400;
        // the next call finds no room and fails.
        const qint64 room = m_limit - m_written;
        if (room <= 0) {
            setErrorString(QStringLiteral("veza je prekinuta"));
            return -1;
        }
        const qint64 written = m_target.write(data, std::min(room, length));
        // A failed write returns -1, which must not lower the count.
        m_written += written > 0 ? written : 0;
        return written;
    }

private:
    QIODevice& m_target;
    qint64 m_limit;
    qint64 m_written = 0;
};

// The real client; the next `drops` downloads of `path` break off after 1000 bytes.
class DroppingClient final : public HttpClient {
public:
    // The counter is shared, not owned: the program gets its clients from a factory, and a count
    // kept in one client would start anew with the next.
    DroppingClient(std::shared_ptr<int> drops, QString path)
        : m_drops(std::move(drops))
        , m_path(std::move(path))
    {
    }
    HttpResponse get(const QString& url, QIODevice& body, const HttpProgress& progress) override
    {
        // Goes through this class's fetch, not the inner client's get, so a drop applies whichever
        // of the two is called.
        return fetch(url, HttpRequest {}, body, progress);
    }
    HttpResponse fetch(
        const QString& url, const HttpRequest& request, QIODevice& body, const HttpProgress& progress) override
    {
        // Counted down before the transfer, so a repeated request for the same path passes once
        // the drops are used up. The first 1000 bytes have reached the caller's body by then, and
        // resuming builds on them.
        if (url.endsWith(m_path) && *m_drops > 0) {
            --*m_drops;
            DroppingDevice dropping(body, 1000);
            return m_client.fetch(url, request, dropping, progress);
        }
        return m_client.fetch(url, request, body, progress);
    }
    QString getText(const QString& url) override { return m_client.getText(url); }
    void abort() override { m_client.abort(); }

private:
    PlainHttpClient m_client;
    std::shared_ptr<int> m_drops;
    QString m_path;
};

class NginxUpdateServerTest : public E2eFixture {
protected:
    std::unique_ptr<UpdateServer> makeServer(const QString& serverFolder, const QString& workFolder) override
    {
        auto made = std::make_unique<NginxServer>(serverFolder, workFolder);
        // The fixture takes ownership; this plain pointer only gives access to the nginx logs and
        // is valid as long as that server lives.
        nginx = made.get();
        return made;
    }

    // A plain substring filter over whole log lines, so the text may also take in the method and
    // the status.
    QStringList accessFor(const QString& path) const { return nginx->accessLines().filter(path); }

    NginxServer* nginx = nullptr;
};

// The build number goes into both the version and the filler byte, so two builds differ along
// their whole tail and a wrongly joined download would show.
QByteArray program(quint16 build)
{
    pe::PeOptions options;
    options.fileVersion = {1, 0, 0, build};
    // Trailing data a PE file may carry; it makes the file worth resuming.
    return pe::buildPe(options) + QByteArray(20000, static_cast<char>(build));
}

// One entry of the update description, for module 20, with the digest of the content that the URL
// should deliver.
QByteArray section(const char* version, const QString& url, const QByteArray& content)
{
    return "[20]\r\nVer=" + QByteArray(version) + "\r\nDatVer=8.3.2024\r\nURL=" + url.toUtf8()
        + "\r\nSHA256=" + QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + "\r\n";
}

TEST_F(NginxUpdateServerTest, UpdateWithNotModifiedChecksAndAResumedDownload)
{
    ASSERT_NE(nginx, nullptr);
    const QString knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
    writeProgram(knjige, 1, 0, 0, 1);
    const QByteArray oldKnjige = readAll(knjige);
    addModule(20, knjige, QStringLiteral("1.0.0.1"));
    const QByteArray newKnjige = program(2);
    const QString url = serve(QStringLiteral("Knjige.exe"), newKnjige);
    // The offered version equals the installed one, so the checks find nothing to install.
    offer(section("1.0.0.1", url, oldKnjige));
    const auto drops = std::make_shared<int>(1);
    // The lambda holds its own share of the counter, so the clients of both windows below draw on
    // the same single drop.
    platform.httpClients
        = [drops] { return std::make_unique<DroppingClient>(drops, QStringLiteral("/files/Knjige.exe")); };
    platform.startAnswer = TStartChoice {};

    // Nothing new: the second check is answered 304 and changes nothing.
    TfrmVazaZezaduz& first = start({});
    // The access log is the evidence here: the window itself shows nothing for an unchanged
    // description.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !accessFor(QStringLiteral("\"GET /update/update.txt HTTP/1.1\" 304")).isEmpty(); }, 30000))
        << nginx->accessLines().join(u'\n').toStdString() << nginx->errorLog().toStdString();
    EXPECT_EQ(controlsOf(first).lvUpdProgData->topLevelItemCount(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QStringLiteral("0"));
    const QStringList checks = accessFor(QStringLiteral("/update/update.txt"));
    // At least two, as further checks may have come in while the test waited.
    ASSERT_GE(checks.size(), 2);
    EXPECT_TRUE(checks.at(0).contains(QStringLiteral("\" 200 "))) << checks.at(0).toStdString();
    // Zero body bytes: the description was not sent again.
    EXPECT_TRUE(checks.at(1).contains(QStringLiteral("\" 304 0 "))) << checks.at(1).toStdString();

    // A new publication is read in full; the run's download breaks off.
    offer(section("1.0.0.2", url, newKnjige) + "; nova verzija\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&first] { return controlsOf(first).lvUpdProgData->topLevelItemCount() == 1; }, 30000));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QStringLiteral("1"));
    controlsOf(first).btnStart->click();
    test::waitForRun(first);
    // The broken download must not touch the installed program.
    EXPECT_EQ(readAll(knjige), oldKnjige);
    // Shows that the break really took place; otherwise the second start would have nothing to
    // resume.
    EXPECT_EQ(*drops, 0);
    // Ends the first instance, and the reference `first` with it. What the second one resumes from
    // has to come from disk.
    window.reset();

    // A new start: the download goes on from byte 1000, and the module is installed.
    TfrmVazaZezaduz& second = start({});
    ASSERT_TRUE(
        QTest::qWaitFor([&second] { return controlsOf(second).lvUpdProgData->topLevelItemCount() == 1; }, 30000));
    controlsOf(second).btnStart->click();
    test::waitForRun(second);

    EXPECT_EQ(readAll(knjige), newKnjige);
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 20")), QStringLiteral("1.0.0.2"));
    const QStringList downloads = accessFor(QStringLiteral("/files/Knjige.exe"));
    // Exactly two requests: the one that broke off and the one that went on.
    ASSERT_EQ(downloads.size(), 2) << downloads.join(u'\n').toStdString();
    // The byte count is the file less the 1000 bytes already held, and the quoted field after it
    // is the Range header as sent.
    EXPECT_TRUE(downloads.at(1).contains(QStringLiteral("\" 206 %1 \"bytes=1000-\"").arg(newKnjige.size() - 1000)))
        << downloads.at(1).toStdString();

    // Every report reached the script, whole.
    const QStringList reports = server->reports();
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_FALSE(reports.isEmpty());
    for (const QString& line : reports) {
        // NginxServer::reports() sets this ending when the digest sent with a report matches its
        // text.
        EXPECT_TRUE(line.endsWith(QStringLiteral("\tok"))) << line.toStdString();
        EXPECT_TRUE(line.startsWith(QStringLiteral("[KUPAC-7] "))) << line.toStdString();
    }
    EXPECT_TRUE(
        server->reportTexts().contains(QStringLiteral("New version: updated modulid: 20, new version: 1.0.0.2")))
        << server->reportTexts().join(u'\n').toStdString();
}

} // namespace
} // namespace vz::test
