#include "E2eFixture.h"

#include "app/TrayIcon.h"
#include "common/QStringPrinter.h"
#include "platform/services/FakeServiceManager.h"
#include "tools/pebuilder/PeBuilder.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace vz::test {
namespace {

QStringList listRows(const TfrmVazaZezaduz& w)
{
    QStringList rows;
    for (int i = 0; i < w.lvUpdProgData->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = w.lvUpdProgData->topLevelItem(i);
        rows << item->text(0) + QLatin1Char(' ') + item->text(1) + QLatin1Char(' ') + item->text(2);
    }
    return rows;
}

// Each expected text appears, in this order, among the lines.
void expectInOrder(const QStringList& lines, const QStringList& expected)
{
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
        if (found >= 0) {
            from = found + 1;
        }
    }
}

class RoadOfOneUpdateTest : public E2eFixture {};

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
    const QString packageUrl = serve(QStringLiteral("baza.zip"),
                                     zipOf({{QStringLiteral("Izvestaji/FAKTURA.lst"), QByteArray("faktura v2")},
                                            {QStringLiteral("skripte/baza.sql"), QByteArray("alter table x;")}}));
    offer("[20]\r\nVer=1.0.0.2\r\nDatVer=8.3.2024\r\nURL=" + knjigeUrl.toUtf8() + "\r\nSHA256="
          + QCryptographicHash::hash(newKnjige, QCryptographicHash::Sha256).toHex() + "\r\n[99]\r\nVer=2.1.0.8\r\n"
          + "DatVer=8.3.2024\r\nURL=" + packageUrl.toUtf8() + "\r\n");
    platform.services->addService(QStringLiteral("svcRavlin"), FakeServiceManager::State::Running);
    platform.startAnswer = TStartChoice{};

    TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
    ASSERT_TRUE(w.startsHidden());
    w.showAtLoopStart();
    ASSERT_TRUE(w.isHiddenInTray());

    // Ping of 127.0.0.1, then the check at a tick of the connectivity timer.
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.isVisible() && !w.isHiddenInTray(); }, 30000))
        << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(listRows(w), (QStringList{QStringLiteral("Knjige.exe 1.0.0.2 "), QStringLiteral("Dokumenti 2.1.0.8 ")}));
    EXPECT_TRUE(w.btnStart->isEnabled());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QStringLiteral("1"));

    w.btnStart->click();

    // Files on disk: the module replaced with its backup kept, the package unpacked.
    EXPECT_EQ(readAll(knjige), newKnjige);
    EXPECT_EQ(readAll(root.filePath(QStringLiteral("Programi/Knjige/Knjige.old"))), oldKnjige);
    EXPECT_EQ(readAll(documents + QStringLiteral("/Izvestaji/FAKTURA.lst")), QByteArray("faktura v2"));
    EXPECT_EQ(readAll(documents + QStringLiteral("/skripte/baza.sql")), QByteArray("alter table x;"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 20")), QStringLiteral("1.0.0.2"));

    // What was stopped was started again, and the user was told.
    EXPECT_EQ(platform.services->state(QStringLiteral("svcRavlin")), FakeServiceManager::State::Running);
    expectInOrder(platform.services->calls(), {QStringLiteral("StopServiceByName svcRavlin"),
                                               QStringLiteral("StartServiceByName svcRavlin")});
    EXPECT_EQ(messages.informations, QStringList{QStringLiteral("Ažuriranje poslovnog sistema je završeno.")});
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('|')).toStdString();

    // The external programs' logs reached the end page.
    EXPECT_TRUE(w.Memo1->toPlainText().contains(QStringLiteral("Listograf - ažuriranje izveštaja")))
        << w.Memo1->toPlainText().toStdString();
    EXPECT_TRUE(w.lblUpdaterLogFile->text().contains(QStringLiteral("Zovarir_"))) << w.lblUpdaterLogFile->text().toStdString();

    // The run log file, in order.
    expectInOrder(logLines(), {QStringLiteral("Startup params: "), QStringLiteral("Internet konekcija aktivna"),
                               QStringLiteral("Ažuriranje - START"), QStringLiteral(" - GetFiles"),
                               QStringLiteral("Preuzet fajl: Knjige.exe"), QStringLiteral("Preuzet fajl: Dokumenti"),
                               QStringLiteral("Ažuriranje - Završeno")});

    // The reports, each with the digest of its text.
    const QStringList reports = server->reports();
    for (const QString& line : reports) {
        EXPECT_TRUE(line.endsWith(QStringLiteral("\tok"))) << line.toStdString();
        EXPECT_TRUE(line.startsWith(QStringLiteral("[KUPAC-7] "))) << line.toStdString();
    }
    expectInOrder(server->reportTexts(),
                  {QStringLiteral("New version: start - system check"), QStringLiteral("New version: files download"),
                   QStringLiteral("New version: updated modulid: 20"), QStringLiteral("New version: db update"),
                   QStringLiteral("New version: reports update"), QStringLiteral("New version: end"),
                   QStringLiteral("New version: start - system check")});

    // The resident reset, and a new check at a later tick.
    EXPECT_TRUE(w.isHiddenInTray());
    EXPECT_EQ(w.PageCtrl->currentWidget(), w.tabStart);
    EXPECT_FALSE(w.btnStart->isEnabled());
    const QStringList before = logLines();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return logLines().size() > before.size() && logLines().last().contains(QStringLiteral("Internet")); },
        20000));
    EXPECT_FALSE(listRows(w).join(QString()).contains(QStringLiteral("Knjige.exe"))) << "installed: not offered again";
}

} // namespace
} // namespace vz::test
