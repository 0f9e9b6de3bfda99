/*
 * Drives the end page of the real main window: copying the run log, saving the support archive,
 * and reporting a save that fails. The tests start a window through the fixture, trigger the
 * action and read the outcome back from the clipboard, the unpacked archive or the page's label.
 * Saving finishes later than the call that starts it, so the tests wait for the label's text or
 * for saving() to turn false before they look at files. The archive test needs the programs bsdtar
 * and grep on the machine.
 */
#include "MainWindowFixture.h"
#include "common/gui/MainWindowControls.h"

#include "app/EndPageActions.h"
#include "logging/RunLog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace vz {
namespace {

using test::MainWindowFixture;

class EndPageTest : public MainWindowFixture { };

TEST_F(EndPageTest, CopyPutsTheRunLogAsTextOnTheClipboard)
{
    TfrmVazaZezaduz& w = start({});
    const MainWindowControls ui = controlsOf(w);
    w.runLog()->AddLogEntry(QStringLiteral("Ažuriranje - START"), TLogKind::lkInfo);
    w.runLog()->AddLogEntry(QStringLiteral("Greška u skriptu\r\nred 12"), TLogKind::lkError);
    // Emptied first, so the text compared below can only have come from the click.
    QGuiApplication::clipboard()->clear();
    ui.btnKopirajIzvestaj->click();
    // The time text is taken from the model's first column, which leaves its format out of this
    // test.
    const QString stamp = w.runLog()->model().index(0, 0).data().toString();
    ASSERT_FALSE(stamp.isEmpty());
    // An entry becomes "<time> - <kind>; <text>" with one line feed after it; the line break
    // inside the second message is kept as it was logged.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        stamp + QStringLiteral(" - Info; Ažuriranje - START\n") + w.runLog()->model().index(1, 0).data().toString()
            + QStringLiteral(" - Greška; Greška u skriptu\r\nred 12\n"));
    EXPECT_EQ(ui.lblEndAction->text(), EndPageActions::copiedText());
}

// The archive holds the run log, the two updaters' newest logs and the
// settings, read back by another program (bsdtar); the password is nowhere.
TEST_F(EndPageTest, SaveForSupportWritesOneArchiveWithTheLogsAndSettingsButNoPassword)
{
    const QString zovarir = folder.filePath(QStringLiteral("Zovarir"));
    const QString listograf = folder.filePath(QStringLiteral("Listograf"));
    // The two programs use different folder names, Log and Logs, beside their executables.
    QDir().mkpath(zovarir + QStringLiteral("/Log"));
    QDir().mkpath(listograf + QStringLiteral("/Logs"));
    test::writeFile(zovarir + QStringLiteral("/Log/2013-03-07.txt"), "7,2\r\n0,0,#\r\n");
    test::writeFile(listograf + QStringLiteral("/Logs/l.txt"), "Izveštaj 14 ažuriran\r\n");
    const QByteArray password = "tajna-lozinka-123";
    const QString passwordFile = folder.filePath(QStringLiteral("db.password"));
    test::writeFile(passwordFile, password + "\n");
    // Set before start(), because that is where the install settings are handed to the window.
    install.passwordFile = passwordFile;

    TfrmVazaZezaduz& w = start({});
    const MainWindowControls ui = controlsOf(w);
    // The settings name the executables; the logs written above lie in folders next to them.
    w.settings().UpdaterPath = zovarir + QStringLiteral("/Zovarir.exe");
    w.settings().ListografPath = listograf + QStringLiteral("/Listograf.exe");
    w.runLog()->AddLogEntry(QStringLiteral("Ažuriranje - Završeno"), TLogKind::lkInfo);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // Through the button and its dialog, as a user does.
    const QString target = folder.filePath(QStringLiteral("za podršku.zip"));
    ui.btnSacuvajZaPodrsku->click();
    // Looked up right after the click: the dialog is open while the test goes on, so the button
    // does not block.
    auto* dialog = w.findChild<QFileDialog*>(QStringLiteral("dlgSacuvajZaPodrsku"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->selectFile(target);
    // The call goes through QDialog because accept() is protected in QFileDialog; being virtual,
    // it still runs the file dialog's version.
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as the dialog's own button calls it
    // The label's final text marks the end of the saving, so the archive is opened only after
    // this.
    QTRY_COMPARE_WITH_TIMEOUT(ui.lblEndAction->text(), EndPageActions::savedText(target), 10000);
    EXPECT_TRUE(ui.btnSacuvajZaPodrsku->isEnabled());

    const QString unpacked = folder.filePath(QStringLiteral("unpacked"));
    QDir().mkpath(unpacked);
    QProcess bsdtar;
    // bsdtar unpacks into its working directory, which keeps the result apart from the source
    // files that are compared with it.
    bsdtar.setWorkingDirectory(unpacked);
    bsdtar.start(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), target});
    ASSERT_TRUE(bsdtar.waitForFinished(30000));
    ASSERT_EQ(bsdtar.exitCode(), 0) << bsdtar.readAllStandardError().toStdString();
    const QString runLog = w.runLog()->file()->path();
    // Compared byte for byte with the log on disk, under the log's own file name.
    EXPECT_EQ(
        test::readAll(unpacked + QStringLiteral("/izvestaj/") + QFileInfo(runLog).fileName()), test::readAll(runLog));
    EXPECT_EQ(test::readAll(unpacked + QStringLiteral("/zovarir/2013-03-07.txt")), QByteArray("7,2\r\n0,0,#\r\n"));
    EXPECT_EQ(test::readAll(unpacked + QStringLiteral("/listograf/l.txt")), QByteArray("Izveštaj 14 ažuriran\r\n"));
    const QByteArray program = test::readAll(unpacked + QStringLiteral("/vazazezaduz.txt"));
    EXPECT_TRUE(program.startsWith("VazaZezaduz ")) << program.constData();
    EXPECT_TRUE(program.contains("Zovarir: " + w.settings().UpdaterPath.toUtf8())) << program.constData();
    EXPECT_TRUE(program.contains("Server: ")) << program.constData();
    QProcess grep;
    grep.start(
        QStringLiteral("grep"), {QStringLiteral("-r"), QStringLiteral("-c"), QString::fromLatin1(password), unpacked});
    ASSERT_TRUE(grep.waitForFinished(30000));
    // grep ends with 1 when it searched and found nothing, 0 on a match and 2 on trouble, so 1
    // also proves that the search ran.
    EXPECT_EQ(grep.exitCode(), 1) << "the password is in no file: " << grep.readAllStandardOutput().toStdString();
    // The trailing star and the hidden flag also catch a leftover whose name merely begins like
    // the archive's or starts with a dot.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.zip*")}, QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("za podršku.zip")})
        << "nothing left beside it";
}

TEST_F(EndPageTest, AnArchiveThatCannotBeWrittenIsSaidOnThePage)
{
    TfrmVazaZezaduz& w = start({});
    const MainWindowControls ui = controlsOf(w);
    auto* actions = w.findChild<EndPageActions*>();
    ASSERT_NE(actions, nullptr);
    // The folders in this path are not created, so there is nowhere to write the archive.
    const QString target = folder.filePath(QStringLiteral("nema/fascikle/podrska.zip"));
    // Called directly, without the dialog, so that the path reaches the writer unchanged.
    actions->saveTo(target);
    QTRY_VERIFY_WITH_TIMEOUT(!actions->saving(), 10000);
    // Just the beginning is compared; the reason that follows is left open.
    EXPECT_TRUE(ui.lblEndAction->text().startsWith(QStringLiteral("Arhiva '") + target))
        << ui.lblEndAction->text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
}

} // namespace
} // namespace vz
