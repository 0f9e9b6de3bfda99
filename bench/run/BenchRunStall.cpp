// The longest time the window's thread goes without serving its event loop
// during a whole run, on a real window, the real stages, the Firebird server
// and an HTTP server in this process: a 200 MB module whose server stalls 5 s
// in the middle of the transfer, and a run whose report script answers after
// 4 s. Beside it, in the same run, the reference: the same transfer made on
// the window's thread, as the run did before it had a thread of its own.
// Run by hand (not a test): bench_run_stall [--megabytes n]
#include "../../tests/e2e/E2eFixture.h"
#include "common/gui/MainWindowControls.h"
#include "logging/RunLog.h"
#include "platform/http/PlainHttpClient.h"
#include "tools/pebuilder/PeBuilder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

namespace vz::test {
namespace {

int g_megabytes = 200;

// Longest gap between two turns of the window thread's event loop, seen by a
// timer that asks to run every millisecond.
class LoopProbe {
public:
    LoopProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.restart());
            ++m_ticks;
        });
    }
    void start()
    {
        m_longest = 0;
        m_ticks = 0;
        m_since.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_since.elapsed());
    }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

class RunStallBench : public E2eFixture {
protected:
    std::unique_ptr<UpdateServer> makeServer(const QString& serverFolder, const QString&) override
    {
        auto made = std::make_unique<InProcessUpdateServer>(serverFolder);
        inProcess = made.get();
        return made;
    }

    // A module of `megabytes` on the server and its offer.
    QByteArray offerModule(int megabytes, int stallMs)
    {
        const QString knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
        writeProgram(knjige, 1, 0, 0, 1);
        if (std::exchange(m_moduleAdded, true)) {
            db->exec(QStringLiteral("UPDATE MODUL SET VERZIJA = '1.0.0.1' WHERE ID = 20"));
        } else {
            addModule(20, knjige, QStringLiteral("1.0.0.1"));
        }
        pe::PeOptions options;
        options.fileVersion = {1, 0, 0, 2};
        QByteArray module = pe::buildPe(options);
        module.append(QByteArray(qsizetype(megabytes) * 1024 * 1024 - module.size(), 'k'));
        TestHttpServer::Reply reply;
        reply.body = module;
        reply.stallMs = stallMs;
        inProcess->http.setReply(QStringLiteral("/files/Knjige.exe"), reply);
        offer("[20]\r\nVer=1.0.0.2\r\nDatVer=8.3.2024\r\nURL="
            + inProcess->url(QStringLiteral("/files/Knjige.exe")).toUtf8() + "\r\n");
        return module;
    }

    void answerReports(int delayMs)
    {
        TestHttpServer::Reply reply;
        reply.body = "1";
        reply.delayMs = delayMs;
        inProcess->http.setReply(QStringLiteral("/logs/writelogfile.php"), reply);
    }

    // Start pressed on a window that found the offer; the gap until the run's end.
    qint64 measuredRun(const QByteArray& module)
    {
        platform.startAnswer = TStartChoice {};
        TfrmVazaZezaduz& w = start({});
        w.show();
        EXPECT_TRUE(QTest::qWaitFor([&w] { return controlsOf(w).btnStart->isEnabled(); }, 30000));
        const qsizetype before = messages.informations.size();
        LoopProbe probe;
        probe.start();
        controlsOf(w).btnStart->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return messages.informations.size() > before; }, 300000));
        const qint64 longest = probe.stop();
        EXPECT_EQ(readAll(root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"))).size(), module.size());
        window.reset();
        return longest;
    }

    // The reference: the same transfer on the window's thread.
    qint64 transferOnTheWindowThread()
    {
        PlainHttpClient client;
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        LoopProbe probe;
        probe.start();
        client.get(inProcess->url(QStringLiteral("/files/Knjige.exe")), sink);
        return probe.stop();
    }

    InProcessUpdateServer* inProcess = nullptr;

private:
    bool m_moduleAdded = false;
};

TEST_F(RunStallBench, LongestTimeTheWindowGoesUnserved)
{
    const QByteArray module = offerModule(g_megabytes, 5000);
    answerReports(0);
    const qint64 reference = transferOnTheWindowThread();
    const qint64 stalledDownload = measuredRun(module);

    const QByteArray again = offerModule(g_megabytes, 0);
    answerReports(4000);
    const qint64 slowReports = measuredRun(again);

    std::printf("run with a %d MB module whose server stalls 5 s: longest stretch of the window's thread "
                "without its event loop %lld ms; the same transfer on the window's thread (the run before it had "
                "a thread of its own): %lld ms\n",
        g_megabytes, static_cast<long long>(stalledDownload), static_cast<long long>(reference));
    std::printf("run whose report script answers after 4 s: %lld ms\n", static_cast<long long>(slowReports));
}

} // namespace
} // namespace vz::test

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--megabytes") {
            vz::test::g_megabytes = std::max(1, QByteArray(argv[i + 1]).toInt());
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
