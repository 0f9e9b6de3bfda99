/*
 * Drives the updater through its real main window, from the first check to the end page, and then
 * looks at what is left on disk, in the database, on the server and in the log. A test first
 * places installed programs and their database rows, then publishes files and a description that
 * offers them, and only then starts the window, because the first check reads all of this. The
 * waits keep the event loop going, since checks and runs proceed through it. The last test runs
 * the application's own loop instead, to see how the program ends.
 */
#include "E2eFixture.h"
#include "common/gui/MainWindowControls.h"

#include "app/Application.h"
#include "common/FakeServiceManager.h"
#include "common/QStringPrinter.h"
#include "common/Unchangeable.h"
#include "config/Parameters.h"
#include "discovery/check/UpdateCheck.h"
#include "logging/RunLog.h"
#include "logging/RunLogFile.h"
#include "platform/TerminationRequest.h"
#include "run/schedule/StartScheduler.h"
#include "tools/pebuilder/PeBuilder.h"
#include "tools/pebuilder/ZipBuilder.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace vz::test {
namespace {

QStringList listRows(const TfrmVazaZezaduz& w)
{
    QStringList rows;
    for (int i = 0; i < controlsOf(w).lvUpdProgData->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = controlsOf(w).lvUpdProgData->topLevelItem(i);
        rows << item->text(0) + QLatin1Char(' ') + item->text(1) + QLatin1Char(' ') + item->text(2);
    }
    return rows;
}

// Each expected text appears, in this order, among the lines.
void expectInOrder(const QStringList& lines, const QStringList& expected)
{
    // The search goes on after the last match, so one line never serves two texts. With the lines
    // A, B, A, the texts A, A match the first and third, while B, B fails on the second.
    int from = 0;
    for (const QString& text : expected) {
        int found = -1;
        for (int i = from; i < lines.size(); ++i) {
            if (lines[i].contains(text)) {
                found = i;
                break;
            }
        }
        EXPECT_GE(found, 0) << "missing in order: " << text.toStdString() << "\n"
                            << lines.join(QLatin1Char('\n')).toStdString();
        // A missing text leaves the position where it was, so the texts after it are still looked
        // for and one failure does not bring on the rest.
        if (found >= 0) {
            from = found + 1;
        }
    }
}

class RoadOfOneUpdateTest : public E2eFixture { };

// A module refused by its digest and a package that cannot be unpacked: the
// box at the end names both instead of announcing a success.
TEST_F(RoadOfOneUpdateTest, FailuresEndWithTheirNamesNotTheSuccessText)
{
    const QString knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
    writeProgram(knjige, 1, 0, 0, 1);
    const QByteArray oldKnjige = readAll(knjige);
    addModule(20, knjige, QStringLiteral("1.0.0.1"));
    pe::PeOptions newOptions;
    newOptions.fileVersion = {1, 0, 0, 2};
    const QString knjigeUrl = serve(QStringLiteral("Knjige.exe"), pe::buildPe(newOptions));
    // Begins as a zip archive does but has nothing of one after that, so it downloads well and
    // fails only at unpacking.
    const QString packageUrl = serve(QStringLiteral("baza.zip"), QByteArray("PK\x03\x04 not a zip at all"));
    // Well formed as 64 hex digits, but not the digest of the module served. The package has no
    // digest, so it is not refused at that point.
    offer("[20]\r\nVer=1.0.0.2\r\nDatVer=8.3.2024\r\nURL=" + knjigeUrl.toUtf8() + "\r\nSHA256=" + QByteArray(64, 'a')
        + "\r\n[99]\r\nVer=2.1.0.8\r\nDatVer=8.3.2024\r\nURL=" + packageUrl.toUtf8() + "\r\n");
    platform.startAnswer = TStartChoice {};

    // With -m the window starts hidden in the tray.
    TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
    w.showAtLoopStart();
    // The window coming back is the sign that the check has found the offers; only then is there
    // something to start.
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.isVisible() && !w.isHiddenInTray(); }, 30000))
        << logLines().join(QLatin1Char('\n')).toStdString();
    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    // The refused file must not have reached the installed program.
    EXPECT_EQ(readAll(knjige), oldKnjige);
    // The package is named "Dokumenti", as in the list, not by its file name.
    EXPECT_EQ(messages.informations,
        QStringList {QStringLiteral("Ažuriranje poslovnog sistema je završeno sa greškama. Nije instalirano: "
                                    "Knjige.exe, Dokumenti. Pojedinosti su u dnevniku rada na poslednjoj strani.")});
    EXPECT_TRUE(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("Greška u raspakivanju fajla.")));
}

// From a resident start to the next check: the window comes back when the
// check finds new versions, Start runs all five stages against the real
// server, database and stand-in programs, and the window goes back to the tray.
TEST_F(RoadOfOneUpdateTest, ResidentStartToTheNextCheck)
{
    const QString knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
    writeProgram(knjige, 1, 0, 0, 1);
    const QByteArray oldKnjige = readAll(knjige);
    addModule(20, knjige, QStringLiteral("1.0.0.1"));
    pe::PeOptions newOptions;
    newOptions.fileVersion = {1, 0, 0, 2};
    const QByteArray newKnjige = pe::buildPe(newOptions);
    const QString knjigeUrl = serve(QStringLiteral("Knjige.exe"), newKnjige);
    // Both entries lie in subfolders, which must appear under the documents folder after
    // unpacking.
    const QString packageUrl = serve(QStringLiteral("baza.zip"),
        zip::buildZip({{QStringLiteral("Izvestaji/FAKTURA.lst"), QByteArray("faktura v2")},
            {QStringLiteral("skripte/baza.sql"), QByteArray("alter table x;")}}));
    // The digest here is the module's own, so this download is accepted.
    offer("[20]\r\nVer=1.0.0.2\r\nDatVer=8.3.2024\r\nURL=" + knjigeUrl.toUtf8()
        + "\r\nSHA256=" + QCryptographicHash::hash(newKnjige, QCryptographicHash::Sha256).toHex()
        + "\r\n[99]\r\nVer=2.1.0.8\r\n" + "DatVer=8.3.2024\r\nURL=" + packageUrl.toUtf8() + "\r\n");
    // A running service gives the run something to stop and start again.
    platform.services->addService(QStringLiteral("svcRavlin"), FakeServiceManager::State::Running);
    platform.startAnswer = TStartChoice {};

    TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
    // The window decides this before it is shown; showAtLoopStart then has to leave it in the
    // tray.
    ASSERT_TRUE(w.startsHidden());
    w.showAtLoopStart();
    ASSERT_TRUE(w.isHiddenInTray());

    // Ping of 127.0.0.1, then the check at a tick of the connectivity timer.
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.isVisible() && !w.isHiddenInTray(); }, 30000))
        << logLines().join(QLatin1Char('\n')).toStdString();
    // The third column is still empty before the run, hence the blank at the end of each text.
    EXPECT_EQ(listRows(w), (QStringList {QStringLiteral("Knjige.exe 1.0.0.2 "), QStringLiteral("Dokumenti 2.1.0.8 ")}));
    EXPECT_TRUE(controlsOf(w).btnStart->isEnabled());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QStringLiteral("1"));

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    // Files on disk: the module replaced with its backup kept, the package unpacked.
    EXPECT_EQ(readAll(knjige), newKnjige);
    // The replaced program is kept beside the new one, with the ending .old.
    EXPECT_EQ(readAll(root.filePath(QStringLiteral("Programi/Knjige/Knjige.old"))), oldKnjige);
    EXPECT_EQ(readAll(documents + QStringLiteral("/Izvestaji/FAKTURA.lst")), QByteArray("faktura v2"));
    EXPECT_EQ(readAll(documents + QStringLiteral("/skripte/baza.sql")), QByteArray("alter table x;"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 20")), QStringLiteral("1.0.0.2"));

    // What was stopped was started again, and the user was told.
    EXPECT_EQ(platform.services->state(QStringLiteral("svcRavlin")), FakeServiceManager::State::Running);
    // The state alone would look the same had the service never been stopped, so the recorded
    // calls are checked for the order as well.
    expectInOrder(platform.services->calls(),
        {QStringLiteral("StopServiceByName svcRavlin"), QStringLiteral("StartServiceByName svcRavlin")});
    EXPECT_EQ(messages.informations, QStringList {QStringLiteral("Ažuriranje poslovnog sistema je završeno.")});
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('|')).toStdString();

    // The external programs' logs reached the end page.
    EXPECT_TRUE(controlsOf(w).Memo1->toPlainText().contains(QStringLiteral("Listograf - ažuriranje izveštaja")))
        << controlsOf(w).Memo1->toPlainText().toStdString();
    EXPECT_TRUE(controlsOf(w).lblUpdaterLogFile->text().contains(QStringLiteral("Zovarir_")))
        << controlsOf(w).lblUpdaterLogFile->text().toStdString();

    // The run log file, in order.
    expectInOrder(logLines(),
        {QStringLiteral("Startup params: "), QStringLiteral("Internet konekcija aktivna"),
            QStringLiteral("Ažuriranje - START"), QStringLiteral(" - GetFiles"),
            QStringLiteral("Preuzet fajl: Knjige.exe"), QStringLiteral("Preuzet fajl: Dokumenti"),
            QStringLiteral("Ažuriranje - Završeno")});

    // The reports, each with the digest of its text.
    const QStringList reports = server->reports();
    // Each line is the report's text, the digest sent with it and the verdict, so the ending "ok"
    // means that the text arrived unaltered.
    for (const QString& line : reports) {
        EXPECT_TRUE(line.endsWith(QStringLiteral("\tok"))) << line.toStdString();
        EXPECT_TRUE(line.startsWith(QStringLiteral("[KUPAC-7] "))) << line.toStdString();
    }
    // The last text repeats the first: it has to be found again after "end", as the search does
    // not go back.
    expectInOrder(server->reportTexts(),
        {QStringLiteral("New version: start - system check"), QStringLiteral("New version: files download"),
            QStringLiteral("New version: updated modulid: 20"), QStringLiteral("New version: db update"),
            QStringLiteral("New version: reports update"), QStringLiteral("New version: end"),
            QStringLiteral("New version: start - system check")});

    // The resident reset, and a new check at a later tick.
    EXPECT_TRUE(w.isHiddenInTray());
    // Back in the tray the window is as at its start: first page, and Start disabled until a check
    // finds something.
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabStart);
    EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
    // Only a log that has grown past this copy, with a connectivity line as its newest, shows a
    // tick made after the run.
    const QStringList before = logLines();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return logLines().size() > before.size() && logLines().last().contains(QStringLiteral("Internet")); },
        20000));
    // The same description is still published, but the module's version is now equal to the
    // offered one.
    EXPECT_FALSE(listRows(w).join(QString()).contains(QStringLiteral("Knjige.exe"))) << "installed: not offered again";
}

// In hex, the form the SHA256 key of a section takes.
QByteArray sha256(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

// Without a digest the SHA256 line is left out altogether, not written empty.
QByteArray section(int id, const char* version, const QString& url, const QByteArray& digest = {})
{
    QByteArray text
        = "[" + QByteArray::number(id) + "]\r\nVer=" + version + "\r\nDatVer=8.3.2024\r\nURL=" + url.toUtf8() + "\r\n";
    if (!digest.isEmpty()) {
        text += "SHA256=" + digest + "\r\n";
    }
    return text;
}

// The same version must give the same bytes each time: the tests build a program anew to compare
// it with a file on disk.
QByteArray peProgram(quint16 a, quint16 b, quint16 c, quint16 d)
{
    pe::PeOptions options;
    options.fileVersion = {a, b, c, d};
    return pe::buildPe(options);
}

// A new version of the updater itself with two other modules, started by a
// delayed start: the program replaces its own file and restarts; the new
// instance carries the run on without asking and installs the rest.
TEST_F(RoadOfOneUpdateTest, SelfUpdateIsContinuedByTheNewInstance)
{
    // The updater's file has no .exe ending here, although it is published as vazazezaduz.exe; the
    // run has to write to the path of the module's row.
    const QString own = programFolder + QStringLiteral("/vazazezaduz");
    writeProgram(own, 1, 0, 0, 3);
    addModule(51, own, QStringLiteral("1.0.0.3"));
    const QString knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
    writeProgram(knjige, 1, 0, 0, 1);
    addModule(20, knjige, QStringLiteral("1.0.0.1"));
    const QByteArray newOwn = peProgram(1, 0, 0, 4);
    const QByteArray newKnjige = peProgram(1, 0, 0, 2);
    // The updater's own section stands between the other two, so its going first is not a matter
    // of the order in the description.
    offer(section(20, "1.0.0.2", serve(QStringLiteral("Knjige.exe"), newKnjige), sha256(newKnjige))
        + section(51, "1.0.0.4", serve(QStringLiteral("vazazezaduz.exe"), newOwn), sha256(newOwn))
        + section(99, "2.1.0.8",
            serve(QStringLiteral("baza.zip"), zip::buildZip({{QStringLiteral("Izvestaji/KARTICA.lst"), "v2"}}))));

    TfrmVazaZezaduz& first = start({});
    first.show();
    // All three offers are listed, although the first run will install only one of them.
    ASSERT_TRUE(QTest::qWaitFor([&first] { return controlsOf(first).lvUpdProgData->topLevelItemCount() == 3; }, 30000))
        << logLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(first.offer().NewVazaZezaduz);

    TStartChoice later;
    // The run does not begin with the click: the window starts a countdown, which the test
    // shortens below.
    later.delayStart = true; // "1 sat"
    platform.startAnswer = later;
    controlsOf(first).btnStart->click();
    test::waitForRun(first);
    // The click has led to a waiting timer, not to a run.
    ASSERT_TRUE(controlsOf(first).StartTimer->isActive());
    // Set to 1, the first tick brings the countdown to zero and the second starts the run, so the
    // test need not wait the hour.
    first.ownState().StartDelaySecs = 1; // the last second of the countdown
    first.StartTimerTimer();
    // Waits after each tick, so whatever that tick began is over before the next.
    test::waitForRun(first);
    first.StartTimerTimer();
    test::waitForRun(first); // the tick after "00:00:00" starts the run

    // Only the updater itself was installed, and it restarted itself.
    EXPECT_EQ(readAll(own), newOwn);
    // The program's previous version, built anew for the comparison.
    EXPECT_EQ(readAll(programFolder + QStringLiteral("/vazazezaduz.old")), peProgram(1, 0, 0, 3));
    EXPECT_EQ(readAll(knjige), peProgram(1, 0, 0, 1)) << "the rest waits for the new instance";
    // The restart is checked as a recorded request to open the program; the second window below
    // then plays the new process.
    EXPECT_EQ(platform.opener->opened, QStringList {own + QStringLiteral(" normal")});
    EXPECT_TRUE(first.terminationRequested());
    // A message box would keep the old instance alive beside the new one.
    EXPECT_TRUE(messages.informations.isEmpty()) << "the ending instance holds no message box open";
    // This stored flag is how the new instance learns that it has to carry on. Here and after the
    // second run, the other argument is the opposite of the value expected.
    EXPECT_TRUE(settings->readBool(SettingName::UpdateContinue, false));
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 51")), QStringLiteral("1.0.0.4"));
    // The old instance is gone before the new one starts, and `first` may not be used after this.
    window.reset();

    // The new instance: its first check finds the rest and goes on by itself.
    TfrmVazaZezaduz& second = start({});
    second.show();
    // No click is made here: the end message can only come from a run the window began by itself.
    ASSERT_TRUE(QTest::qWaitFor([this] { return messages.informations.size() == 1; }, 60000))
        << logLines().join(QLatin1Char('\n')).toStdString();
    // The one dialog was the first window's, so the count has not moved.
    EXPECT_EQ(platform.startDialogShown, 1) << "the continuation asks nothing";
    // The flag has to be cleared, or every later start would go on with a run by itself.
    EXPECT_FALSE(settings->readBool(SettingName::UpdateContinue, true));
    EXPECT_EQ(readAll(knjige), newKnjige);
    EXPECT_EQ(readAll(documents + QStringLiteral("/Izvestaji/KARTICA.lst")), QByteArray("v2"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 20")), QStringLiteral("1.0.0.2"));
    EXPECT_EQ(controlsOf(second).PageCtrl->currentWidget(), controlsOf(second).tabEnd);
    // Two ends are expected: the first run closes after the updater's own update, the second after
    // the remaining work.
    expectInOrder(server->reportTexts(),
        {QStringLiteral("New version: updated modulid: 51, new version: 1.0.0.4"), QStringLiteral("New version: end"),
            QStringLiteral("New version: updated modulid: 20, new version: 1.0.0.2"),
            QStringLiteral("New version: db update"), QStringLiteral("New version: end")});
    expectInOrder(logLines(),
        {QStringLiteral("Startup params: "), QStringLiteral("Internet konekcija aktivna"),
            QStringLiteral("Ažuriranje - START"), QStringLiteral("Preuzet fajl: Knjige.exe"),
            QStringLiteral("Ažuriranje - Završeno")});
}

// A module whose file cannot be replaced breaks the installation off; every
// module stays runnable and the run log says why.
TEST_F(RoadOfOneUpdateTest, RunThatFailsHalfwayLeavesEveryModuleRunnable)
{
    const QString knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
    const QString blagajna = root.filePath(QStringLiteral("Programi/Blagajna/Blagajna.exe"));
    writeProgram(knjige, 1, 0, 0, 1);
    writeProgram(blagajna, 3, 0, 0, 1);
    addModule(20, knjige, QStringLiteral("1.0.0.1"));
    addModule(21, blagajna, QStringLiteral("3.0.0.1"));
    const QByteArray newKnjige = peProgram(1, 0, 0, 2);
    // The module that can be replaced comes first and the one that cannot comes second, so the
    // failure falls in the middle of the installation.
    offer(section(20, "1.0.0.2", serve(QStringLiteral("Knjige.exe"), newKnjige), sha256(newKnjige))
        + section(21, "3.0.0.2", serve(QStringLiteral("Blagajna.exe"), peProgram(3, 0, 0, 2))));
    platform.startAnswer = TStartChoice {};

    TfrmVazaZezaduz& w = start({});
    // The folder is made unchangeable only after the check has listed both modules, so that just
    // the run is affected.
    ASSERT_TRUE(QTest::qWaitFor([&w] { return controlsOf(w).lvUpdProgData->topLevelItemCount() == 2; }, 30000));
    // It is the folder that is protected: replacing a program means renaming or creating files in
    // it. The local object stays until the end of the test.
    const Unchangeable locked(QFileInfo(blagajna).path());
    // If the protection did not take hold, the replacement would succeed and the test would prove
    // nothing.
    ASSERT_TRUE(locked.active());
    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(readAll(knjige), newKnjige);
    EXPECT_EQ(readAll(blagajna), peProgram(3, 0, 0, 1)) << "the old program is still in place";
    // The row must agree with the file on disk, or the module would not be offered again.
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 21")), QStringLiteral("3.0.0.1"));
    // The copy error comes first, then the notice that the run breaks off, and the closing line is
    // still written.
    expectInOrder(logLines(),
        {QStringLiteral("Preuzet fajl: Blagajna.exe"), QStringLiteral("Greška; Greška u kopiranju fajla '"),
            QStringLiteral("Greška; Ažuriranje će biti prekinuto zbog grešaka"),
            QStringLiteral("Ažuriranje - Završeno")});
    // The stages after the installation are not reached once it has broken off.
    EXPECT_FALSE(server->reportTexts().contains(QStringLiteral("New version: db update")));
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabEnd);
}

// Nothing newer on offer: no row, no notice, no message row, and the next
// tick checks again.
TEST_F(RoadOfOneUpdateTest, NothingNewerIsCheckedAgainAtTheNextTick)
{
    const QString knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
    writeProgram(knjige, 1, 0, 0, 2);
    // The row has the very version that is offered below.
    addModule(20, knjige, QStringLiteral("1.0.0.2"));
    offer(section(20, "1.0.0.2", serve(QStringLiteral("Knjige.exe"), peProgram(1, 0, 0, 2))));

    TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
    // Each check follows a line that reports an active connection, so counting these lines counts
    // the ticks that led to one.
    const auto checks = [this] { return logLines().filter(QStringLiteral("Internet konekcija aktivna")).size(); };
    // The second check over, not only begun: its download runs on a thread of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks() >= 2 && !w.updateCheck().checkOutstanding(); }, 30000))
        << logLines().join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(controlsOf(w).lvUpdProgData->topLevelItemCount(), 0);
    // Asked relative to the window: as the window is hidden in the tray, plain isVisible() would
    // be false whatever the state of the image.
    EXPECT_FALSE(controlsOf(w).imgInfo->isVisibleTo(&w));
    EXPECT_TRUE(w.isHiddenInTray());
    EXPECT_TRUE(tray->balloons().isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QStringLiteral("0"));
    // A flag left set after a check would mark it as still being processed.
    EXPECT_FALSE(w.ownState().fProcessingUpdFile);
    EXPECT_TRUE(server->reports().isEmpty());
}

enum class EndRequest { TerminationSignal, WindowManagerClose };

// Runs the same test once for each way of asking the program to end.
class EndDuringTheRunTest : public E2eFixture, public ::testing::WithParamInterface<EndRequest> { };

// A SIGTERM to this process, or a close of the window as a window manager
// sends it, while the database updater runs: the run goes on to its end over
// its full lists and log, and only then does the window close and the loop end.
TEST_P(EndDuringTheRunTest, ProgramEndsOnceTheRunHasReturned)
{
    const QString knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
    writeProgram(knjige, 1, 0, 0, 1);
    addModule(20, knjige, QStringLiteral("1.0.0.1"));
    const QByteArray newKnjige = peProgram(1, 0, 0, 2);
    offer(section(20, "1.0.0.2", serve(QStringLiteral("Knjige.exe"), newKnjige), sha256(newKnjige))
        + section(99, "2.1.0.8",
            serve(QStringLiteral("baza.zip"), zip::buildZip({{QStringLiteral("Izvestaji/KARTICA.lst"), "v2"}}))));
    // The database updater takes its time, so the request comes while the run waits for it.
    writeFile(QFileInfo(updater).path() + QStringLiteral("/standin.ini"),
        QStringLiteral("socket=%1\ndelayMs=1500\n").arg(socketName).toUtf8());
    platform.startAnswer = TStartChoice {};

    TfrmVazaZezaduz& w = start({});
    // Has to be connected before the SIGTERM below is sent: by default that signal would end the
    // whole test process.
    TerminationRequest termination;
    connectProgramEnd(*QCoreApplication::instance(), termination, w);
    // As in the program: only the closed main window ends the loop.
    const bool quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
    // The setting belongs to the application that all tests share, so its old value is kept and
    // put back after the loop.
    QApplication::setQuitOnLastWindowClosed(false);
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&w] { return controlsOf(w).lvUpdProgData->topLevelItemCount() == 2; }, 30000))
        << logLines().join(QLatin1Char('\n')).toStdString();
    // Taken while the window is open, as the log is read after it has closed.
    const QString logPath = w.runLog()->file()->path();

    int closedCount = 0;
    // Starts at -1, so a window that never closed differs from one that closed before the end
    // message, which would give 0.
    qsizetype informationsAtClose = -1;
    // Records the number of messages at the moment of closing: 1 means that the run had already
    // announced its end.
    QObject::connect(&w, &TfrmVazaZezaduz::closed, [&] {
        ++closedCount;
        informationsAtClose = messages.informations.size();
    });
    bool requested = false;
    QTimer inTheWait;
    inTheWait.setInterval(10);
    // Looks every 10 ms whether the pointer label stands level with the third action, the stage in
    // which the database updater runs. Its delay of 1.5 seconds leaves ample time to notice.
    QObject::connect(&inTheWait, &QTimer::timeout, [&] {
        if (controlsOf(w).lblActionPointer->y() != controlsOf(w).lblAction3->y()) {
            return;
        }
        // Stopped first, so the request is made only once.
        inTheWait.stop();
        // True only if the run had neither announced its end nor closed the window when the
        // request came.
        requested = messages.informations.isEmpty() && closedCount == 0;
        if (GetParam() == EndRequest::TerminationSignal) {
            ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        } else {
            // Closes through the native window and not by QWidget::close, so the request takes the
            // path of one that comes from outside.
            w.windowHandle()->close();
        }
    });
    // Deferred until exec() below is running: a quit asked for before the loop has begun has no
    // effect, and the loop would then not end.
    QTimer::singleShot(0, &w, [&] {
        inTheWait.start();
        controlsOf(w).btnStart->click();
        test::waitForRun(w);
    });
    // Fails the test instead of hanging it when the window never closes.
    QTimer stuck;
    stuck.setSingleShot(true);
    // Any code but 0 would do; it makes the check of the loop's result fail.
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    stuck.start(120000);

    const int loopResult = QApplication::exec();
    // Restored before the expectations, so a failing one cannot leave the changed setting to other
    // tests.
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);

    EXPECT_TRUE(requested) << "the request came while the run went on";
    // 0 comes from the regular end, 7 from the timer that guards against hanging.
    EXPECT_EQ(loopResult, 0) << "the closed window ended the loop";
    EXPECT_EQ(closedCount, 1);
    EXPECT_EQ(informationsAtClose, 1) << "the run was complete before the window closed";
    EXPECT_EQ(messages.informations, QStringList {QStringLiteral("Ažuriranje poslovnog sistema je završeno.")});
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readAll(knjige), newKnjige);
    EXPECT_EQ(readAll(documents + QStringLiteral("/Izvestaji/KARTICA.lst")), QByteArray("v2"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 20")), QStringLiteral("1.0.0.2"));
    // The stages after the request are all reported, so the run was not cut short.
    expectInOrder(server->reportTexts(),
        {QStringLiteral("New version: db update"), QStringLiteral("New version: reports update"),
            QStringLiteral("New version: end")});

    QStringDecoder decoder("windows-1250");
    const QStringList lines
        = QString(decoder.decode(readAll(logPath))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    expectInOrder(lines,
        {QStringLiteral("Ažuriranje - START"), QStringLiteral("Preuzet fajl: Knjige.exe"),
            QStringLiteral("Preuzet fajl: Dokumenti"), QStringLiteral("Ažuriranje - Završeno")});
    // Taking last() of an empty list is not allowed, so the test stops here if there is no log.
    ASSERT_FALSE(lines.isEmpty());
    // The request is noted as the very last line, after the run's own closing line.
    EXPECT_TRUE(lines.last().endsWith(
        QStringLiteral(" - Info; Kraj rada programa zatražen je tokom ažuriranja i izvršen po njegovom završetku.")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Requests, EndDuringTheRunTest,
    ::testing::Values(EndRequest::TerminationSignal, EndRequest::WindowManagerClose),
    [](const ::testing::TestParamInfo<EndRequest>& request) {
        // Without this function the cases would be named by number; the names may hold only
        // letters, digits and underscores.
        return request.param == EndRequest::TerminationSignal ? std::string("TerminationSignal")
                                                              : std::string("WindowManagerClose");
    });

} // namespace
} // namespace vz::test
