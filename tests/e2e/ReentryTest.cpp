// Every way into a run, tried while a run waits at each of its waits, on the
// real window, the real stages, the Firebird server, an HTTP server in this
// process and the stand-in updaters: each attempt ends with exactly one run,
// the backups intact and the reports in their order; the window keeps
// serving its timers meanwhile.
#include "E2eFixture.h"
#include "common/gui/MainWindowControls.h"
#include "logging/RunLog.h"
#include "logging/RunLogFile.h"
#include "platform/RunLock.h"
#include "tools/pebuilder/PeBuilder.h"
#include "tools/pebuilder/ZipBuilder.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vz::test {
namespace {

// Where the run waits, and how the test holds it there.
enum class WaitPoint { Report, Download, DbUpdater, Listograf, EndNotice };
// What tries to get into the run meanwhile.
enum class Attempt { StartPressed, DelayedStartFires, CheckTick, WindowClosed, SecondInstance };

// Labels for the trace that names the failing combination of wait and attempt.
const char* name(WaitPoint point)
{
    switch (point) {
    case WaitPoint::Report:
        return "a report";
    case WaitPoint::Download:
        return "a stalled download";
    case WaitPoint::DbUpdater:
        return "the database updater";
    case WaitPoint::Listograf:
        return "Listograf";
    case WaitPoint::EndNotice:
        return "the end notice";
    }
    return "";
}

const char* name(Attempt attempt)
{
    switch (attempt) {
    case Attempt::StartPressed:
        return "Start pressed";
    case Attempt::DelayedStartFires:
        return "the delayed start fires";
    case Attempt::CheckTick:
        return "a check tick";
    case Attempt::WindowClosed:
        return "the window closed";
    case Attempt::SecondInstance:
        return "a second instance";
    }
    return "";
}

// A request the server holds until the test lets it go.
struct Gate {
    // Both flags are atomic because the handler sleeps in waitHere on one thread while the test
    // polls and releases on another.
    std::atomic<bool> reached {false};
    std::atomic<bool> released {false};
    void waitHere()
    {
        // Set before the waiting starts, since the test acts only once it sees this.
        reached = true;
        // At most 3000 times 10 ms, about 30 seconds, so a test that fails before releasing cannot
        // hold the server for ever. Once released, later requests pass straight through.
        for (int i = 0; i < 3000 && !released; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

class ReentryTest : public E2eFixture {
protected:
    std::unique_ptr<UpdateServer> makeServer(const QString& serverFolder, const QString&) override
    {
        auto made = std::make_unique<InProcessUpdateServer>(serverFolder);
        inProcess = made.get();
        return made;
    }

    void SetUp() override
    {
        // The base must come first: the root folder and the database used below are the fixture's.
        E2eFixture::SetUp();
        knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
        pe::PeOptions newOptions;
        newOptions.fileVersion = {1, 0, 0, 2};
        newKnjige = pe::buildPe(newOptions);
        package = zip::buildZip({{QStringLiteral("Izvestaji/FAKTURA.lst"), QByteArray("faktura v2")}});
        addModule(20, knjige, QStringLiteral("1.0.0.1"));
    }

    // The installation as before a run, with the window started and the offer found.
    TfrmVazaZezaduz& freshWindow()
    {
        // The run before has replaced this file and raised the version in the database, so both
        // are set back or the offer would no longer be newer.
        writeProgram(knjige, 1, 0, 0, 1);
        oldKnjige = readAll(knjige);
        // With the backup gone, one found after the run can only come from that run.
        QFile::remove(root.filePath(QStringLiteral("Programi/Knjige/Knjige.old")));
        db->exec(QStringLiteral("UPDATE MODUL SET VERZIJA = '1.0.0.1' WHERE ID = 20"));
        offer("[20]\r\nVer=1.0.0.2\r\nDatVer=8.3.2024\r\nURL="
            + inProcess->url(QStringLiteral("/files/Knjige.exe")).toUtf8()
            + "\r\n[99]\r\nVer=2.1.0.8\r\nDatVer=8.3.2024\r\nURL="
            + inProcess->url(QStringLiteral("/files/baza.zip")).toUtf8() + "\r\n");
        platform.startAnswer = TStartChoice {};
        // The count is compared with 1 after each run, so it has to start at zero here.
        platform.startDialogShown = 0;
        messages.informations.clear();
        messages.holdInformation = false;
        TfrmVazaZezaduz& w = start({});
        // Kept now because the log is also read after the window has closed.
        logPath = w.runLog()->file()->path();
        w.show();
        // EXPECT and not ASSERT, as the fatal macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitFor([&w] { return controlsOf(w).btnStart->isEnabled(); }, 30000))
            << runLogLines().join(QLatin1Char('\n')).toStdString();
        return w;
    }

    void serveNormally()
    {
        TestHttpServer::Reply module;
        module.body = newKnjige;
        inProcess->http.setReply(QStringLiteral("/files/Knjige.exe"), module);
        TestHttpServer::Reply zip;
        zip.body = package;
        inProcess->http.setReply(QStringLiteral("/files/baza.zip"), zip);
        TestHttpServer::Reply report;
        report.body = "1";
        inProcess->http.setReply(QStringLiteral("/logs/writelogfile.php"), report);
        behave(updater, "code=0\n");
        behave(listograf, "code=0\n");
    }

    // Makes the run wait at `point`; gives the condition that says it waits there.
    std::function<bool()> holdAt(WaitPoint point, Gate& gate)
    {
        // Report and Download are held by a gate until the test releases it, the two external
        // programs by a fixed delay, and the end notice by the message double. The gate is
        // captured by reference and must outlive the requests its handler serves.
        switch (point) {
        case WaitPoint::Report:
            inProcess->http.setHandler(QStringLiteral("/logs/writelogfile.php"), [&gate](const auto& request) {
                // Only this one report is held; the others are answered at once, so the run gets
                // this far.
                if (request.query.value(QStringLiteral("txt")).contains(QStringLiteral("files download"))) {
                    gate.waitHere();
                }
                TestHttpServer::Reply reply;
                reply.body = "1";
                return reply;
            });
            return [&gate] { return gate.reached.load(); };
        case WaitPoint::Download:
            inProcess->http.setHandler(QStringLiteral("/files/Knjige.exe"), [this, &gate](const auto&) {
                // The reply is held before its first byte, so the download has begun but receives
                // nothing.
                gate.waitHere();
                TestHttpServer::Reply reply;
                reply.body = newKnjige;
                return reply;
            });
            return [&gate] { return gate.reached.load(); };
        case WaitPoint::DbUpdater:
            // There is no gate in another program, so it takes 1.5 seconds instead, and the test
            // has to make its attempt within that time. The START line in the run log shows that
            // the stage has begun.
            behave(updater, "code=0\ndelayMs=1500\n");
            return [this] { return runLogLines().filter(QStringLiteral("Ažuriranje baza - START")).size() == 1; };
        case WaitPoint::Listograf:
            behave(listograf, "code=0\ndelayMs=1500\n");
            return [this] { return runLogLines().filter(QStringLiteral("Ažuriranje izveštaja - START")).size() == 1; };
        case WaitPoint::EndNotice:
            messages.holdInformation = true;
            return [this] { return messages.isHolding(); };
        }
        // For a value outside the enumeration: a condition that never holds makes the wait time
        // out and the test fail.
        return [] { return false; };
    }

    // What the stand-in beside `program` does at its next start.
    void behave(const QString& program, const QByteArray& keys) const
    {
        // The file is rewritten as a whole, so a delayMs from an earlier round is gone when only
        // "code=0" is given. That is also why the socket line has to be written each time.
        writeFile(QFileInfo(program).absolutePath() + QStringLiteral("/standin.ini"),
            "socket=" + socketName.toUtf8() + "\n" + keys);
    }
    // The run log file of the window last started, also once it has closed.
    QStringList runLogLines() const
    {
        // The log is written in this code page, and the texts searched for contain letters such as
        // "ž" that would not match if the bytes were read as UTF-8.
        QStringDecoder decoder("windows-1250");
        const QString text = decoder.decode(readAll(logPath));
        return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    InProcessUpdateServer* inProcess = nullptr;
    QString logPath;
    QString knjige;
    QByteArray oldKnjige;
    QByteArray newKnjige;
    QByteArray package;
};

// Five waits times five attempts give 25 rounds. Each begins a run, holds it, makes the attempt,
// lets the run go, and then expects the same result as from an undisturbed run.
TEST_F(ReentryTest, EveryWayIntoARunFindsItTakenAtEveryWait)
{
    const WaitPoint points[]
        = {WaitPoint::Report, WaitPoint::Download, WaitPoint::DbUpdater, WaitPoint::Listograf, WaitPoint::EndNotice};
    const Attempt attempts[] = {Attempt::StartPressed, Attempt::DelayedStartFires, Attempt::CheckTick,
        Attempt::WindowClosed, Attempt::SecondInstance};
    // Compared as a whole list, so a report that is doubled, missing or out of order fails the
    // round.
    const QStringList expectedReports {QStringLiteral("New version: start - system check"),
        QStringLiteral("New version: files download"),
        QStringLiteral("New version: updated modulid: 20, new version: 1.0.0.2"),
        QStringLiteral("New version: db update"), QStringLiteral("New version: reports update"),
        QStringLiteral("New version: end")};
    for (const WaitPoint point : points) {
        for (const Attempt attempt : attempts) {
            SCOPED_TRACE(std::string("waiting at ") + name(point) + ", " + name(attempt));
            // Before the window starts, as its first check already sends reports to this server.
            serveNormally();
            // The server keeps the reports of all rounds, so each round looks only at those past
            // this count.
            const qsizetype reportsBeforeWindow = server->reportTexts().size();
            TfrmVazaZezaduz& w = freshWindow();
            // The check's reports of its two offers are queued, not awaited:
            // they come before the run's, and are not part of its sequence.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return server->reportTexts()
                               .mid(reportsBeforeWindow)
                               .filter(QStringLiteral("New version: offered"))
                               .size()
                        == 2;
                },
                30000))
                << server->reportTexts().mid(reportsBeforeWindow).join(QLatin1Char('\n')).toStdString();
            Gate gate;
            const std::function<bool()> waiting = holdAt(point, gate);
            // Taken after both offer reports have arrived; one that came later would count as the
            // run's and break the comparison.
            const qsizetype reportsBefore = server->reportTexts().size();
            int closed = 0;
            QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closed] { ++closed; });
            int ticks = 0;
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
            // The ticks can only advance while the window's thread handles events, so they tell a
            // waiting run from a blocked one.
            ticker.start(5);

            controlsOf(w).btnStart->click();
            ASSERT_TRUE(QTest::qWaitFor(waiting, 30000)) << runLogLines().join(QLatin1Char('\n')).toStdString();
            // Makes sure the attempt below meets a run that is still going on.
            ASSERT_TRUE(w.runInProgress());
            const int ticksAtTheWait = ticks;
            // A check fetches this file, so an unchanged count at the end means that none was made
            // during the run.
            const qsizetype descriptionsBefore
                = inProcess->http.requestsFor(QStringLiteral("/update/update.txt")).size();
            bool secondInstanceRefused = false;
            switch (attempt) {
            case Attempt::StartPressed:
                // A click on a disabled button does nothing, so the button is enabled to let the
                // click through. The handler is then also called directly, past the button.
                controlsOf(w).btnStart->setEnabled(true);
                controlsOf(w).btnStart->click();
                w.btnStartClick();
                break;
            case Attempt::DelayedStartFires:
                // One second left, so this tick brings the delayed start to its end in the middle
                // of the run.
                w.ownState().StartDelaySecs = 1;
                w.StartTimerTimer();
                break;
            case Attempt::CheckTick:
                // First by way of the timer's handler, then straight into the check, so that each
                // entry has to refuse by itself.
                w.checkNetTimerTimer();
                w.CheckForUpdates();
                break;
            case Attempt::WindowClosed:
                w.close();
                break;
            case Attempt::SecondInstance: {
                // A second lock object on the same lock file stands for the other instance. It
                // goes at the end of this block, before the run is let go.
                RunLock other(RunLock::lockFileFor(programFolder));
                secondInstanceRefused = !other.tryAcquire();
                break;
            }
            }
            // The window goes on serving its timers while the run waits.
            QTest::qWait(50);
            // A 5 ms ticker has about ten chances to fire in the 50 ms waited.
            EXPECT_GT(ticks, ticksAtTheWait);
            // Both releases are made in every round; for a wait that uses neither the gate nor a
            // held message they have no part.
            gate.released = true;
            messages.answerHeld();
            ASSERT_TRUE(waitForRun(w, 60000));

            const QStringList log = runLogLines();
            // A second run that slipped in would write this line again.
            EXPECT_EQ(log.filter(QStringLiteral("Ažuriranje - START")).size(), 1)
                << log.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(log.filter(QStringLiteral("Ažuriranje - Završeno")).size(), 1);
            EXPECT_EQ(server->reportTexts().mid(reportsBefore), expectedReports);
            EXPECT_EQ(readAll(knjige), newKnjige);
            // The backup shows a doubled installation best: a second pass would save the already
            // new program over the old one.
            EXPECT_EQ(readAll(root.filePath(QStringLiteral("Programi/Knjige/Knjige.old"))), oldKnjige);
            EXPECT_EQ(messages.informations, QStringList {QStringLiteral("Ažuriranje poslovnog sistema je završeno.")});
            // The attempt must not have asked the user again.
            EXPECT_EQ(platform.startDialogShown, 1);
            EXPECT_EQ(inProcess->http.requestsFor(QStringLiteral("/update/update.txt")).size(), descriptionsBefore)
                << "no check during the run";
            // The close request counts once and only in its own case; elsewhere the window must
            // stay open.
            EXPECT_EQ(closed, attempt == Attempt::WindowClosed ? 1 : 0);
            if (attempt == Attempt::SecondInstance) {
                EXPECT_TRUE(secondInstanceRefused);
                // Acquiring it now succeeds only if the finished run has released it.
                RunLock after(RunLock::lockFileFor(programFolder));
                EXPECT_TRUE(after.tryAcquire()) << "the run lets the lock go at its end";
            }
            // Ends this window before the next round rewrites the files, and while the counters
            // its closed signal refers to still exist.
            window.reset();
        }
    }
}

} // namespace
} // namespace vz::test
