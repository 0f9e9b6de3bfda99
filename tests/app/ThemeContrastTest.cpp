#include "MainWindowFixture.h"
#include "common/gui/MainWindowControls.h"
#include "common/gui/TextContrast.h"

#include "app/CircularProgress.h"
#include "app/TaskDialog.h"
#include "app/TfrmPodesavanja.h"
#include "app/TfrmStart.h"
#include "app/ThemeColours.h"
#include "app/logviewers/UpdaterLogGrid.h"
#include "app/progress/DownloadProgressDelegate.h"
#include "logging/RunLog.h"
#include "logging/viewers/UpdaterLogLayout.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

namespace vz {
namespace {

using test::MainWindowFixture;
using ThemeColours::MinTextContrast;

TEST(ContrastRatioTest, FollowsTheWcagFormula)
{
    const struct {
        QColor a;
        QColor b;
        double ratio;
    } cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(255, 0, 0), Qt::white, 4.00},
        {QColor(255, 0, 0), Qt::black, 5.25},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ThemeColours::contrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString();
        EXPECT_NEAR(ThemeColours::contrastRatio(c.b, c.a), c.ratio, 0.01);
    }
    EXPECT_EQ(ThemeColours::readableOn(Qt::white, {QColor(0xee, 0xee, 0xee), QColor(0x1d, 0x4f, 0x91)}),
        QColor(0x1d, 0x4f, 0x91));
    EXPECT_EQ(ThemeColours::readableOn(QColor(0x30, 0x30, 0x30), {QColor(0x20, 0x20, 0x20)}), QColor(Qt::white));
}

// The measure itself: a text that is hard to read is found as such.
TEST(TextContrastTest, FindsALowContrastTextAndPassesAGoodOne)
{
    QWidget window;
    window.setFixedSize(300, 80);
    window.setStyleSheet(QStringLiteral("QWidget { background: white; }"));
    auto* grey = new QLabel(QStringLiteral("Svetlo siva"), &window);
    grey->setObjectName(QStringLiteral("grey"));
    grey->setStyleSheet(QStringLiteral("color: #c0c0c0; font-weight: bold;"));
    grey->setGeometry(10, 10, 200, 24);
    auto* black = new QLabel(QStringLiteral("Crna"), &window);
    black->setObjectName(QStringLiteral("black"));
    black->setStyleSheet(QStringLiteral("color: black;"));
    black->setGeometry(10, 40, 200, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::vector<test::TextContrast> results = test::measureTextContrast(window);
    ASSERT_EQ(results.size(), 2U);
    for (const test::TextContrast& r : results) {
        EXPECT_GT(r.pixels, 10) << r.element.toStdString();
        if (r.element.startsWith(QStringLiteral("grey"))) {
            EXPECT_NEAR(r.ratio, ThemeColours::contrastRatio(QColor(0xc0, 0xc0, 0xc0), Qt::white), 0.2);
        } else {
            EXPECT_GT(r.ratio, 15);
        }
    }
    EXPECT_EQ(grey->text(), QStringLiteral("Svetlo siva")) << "the texts are given back";
}

class ThemeContrastTest : public MainWindowFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        m_style = QApplication::style()->name();
        m_palette = QApplication::palette();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(dark() ? test::darkPalette() : test::lightPalette());
    }

    void TearDown() override
    {
        QApplication::setStyle(QStyleFactory::create(m_style));
        QApplication::setPalette(m_palette);
        MainWindowFixture::TearDown();
    }

    bool dark() const { return QString::fromLatin1(GetParam()) == QStringLiteral("dark"); }

    QString m_style;
    QPalette m_palette;

    // Measures the shown window, saves its picture and prints the lowest ratio.
    void check(QWidget& shown, const QString& page)
    {
        QImage picture;
        const std::vector<test::TextContrast> results = test::measureTextContrast(shown, &picture);
        const QString name = QStringLiteral("contrast-%1-%2").arg(QString::fromLatin1(GetParam()), page);
        EXPECT_TRUE(test::saveScreenshot(picture, name));
        ASSERT_FALSE(results.empty()) << page.toStdString();
        const test::TextContrast* lowest = &results.front();
        for (const test::TextContrast& r : results) {
            EXPECT_GT(r.pixels, 0) << page.toStdString() << ": no text pixels of " << r.element.toStdString();
            EXPECT_GE(r.ratio, MinTextContrast) << page.toStdString() << ": " << r.element.toStdString();
            if (r.ratio < lowest->ratio) {
                lowest = &r;
            }
        }
        std::printf("contrast %-5s %-16s lowest %5.2f:1 (%s), %zu texts\n", GetParam(), qPrintable(page), lowest->ratio,
            qPrintable(lowest->element), results.size());
    }
};

TEST_P(ThemeContrastTest, EveryTextOfEveryPageAndDialogReadsUnderTheTheme)
{
    TfrmVazaZezaduz& w = start({});
    const MainWindowControls ui = controlsOf(w);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // The start page with everything that can appear on it.
    w.SetInternetStatus(false);
    ui.btnStart->setEnabled(true);
    ui.imgInfo->show();
    ui.HTMLabel2->show();
    ui.HTMLabel3->setText(QStringLiteral("01:00:00"));
    ui.HTMLabel3->show();
    ui.imgStop1->show();
    ui.lblStartError->setText(QStringLiteral("Internet konekcija nije aktivna!"));
    ui.lblStartError->show();
    ui.btnPodesavanja->show();
    TCheckState state;
    state.checkedAt = QDateTime(QDate(2013, 3, 7), QTime(14, 5, 9));
    state.installed = {{QStringLiteral("Merkantor.exe"), QStringLiteral("5.1.0.6")},
        {QStringLiteral("Listograf.exe"), QStringLiteral("4.2.0.118")}};
    TOfferLine offer;
    offer.Modul = 14;
    offer.name = QStringLiteral("Listograf.exe");
    offer.installed = QStringLiteral("4.2.0.118");
    offer.offered = QStringLiteral("4.2.0.119");
    offer.size = 50331648;
    offer.notes = QStringLiteral("Brži izveštaji; ispravljen obračun PDV-a");
    state.offers = {offer};
    w.showCheckState(state);
    check(w, QStringLiteral("start"));
    w.SetInternetStatus(true);
    state.offers.clear();
    w.showCheckState(state);
    TCountdownView late;
    late.visible = true;
    late.text = QStringLiteral("00:00:15");
    late.fontColor = 144584;
    w.showCountdown(late);
    check(w, QStringLiteral("start-late"));

    ui.PageCtrl->setCurrentIndex(1);
    w.setActionPointer(2);
    w.addUpdateListRow(QStringLiteral("Merkantor"), QStringLiteral("5.1.0.7"), QStringLiteral("Završeno"));
    QTreeWidgetItem* downloading
        = w.addUpdateListRow(QStringLiteral("Kelvara"), QStringLiteral("2.0.0.1"), QStringLiteral("Greška"));
    downloading->setData(DownloadProgressDelegate::StatusColumn, DownloadProgressDelegate::ProgressRole, 40);
    w.addUpdateListRow(QStringLiteral("Dokumenti"), QStringLiteral("14.02.2013"), QString());
    ui.lblDownloadFigures->setText(QStringLiteral("Kelvara: 1,6 MB od 4,0 MB · 1,2 MB/s · još 2 s"));
    ui.imgStop2->show();
    ui.lblProveraError->setText(QStringLiteral("Greška u preuzimanju podataka za ažuriranje."));
    ui.lblProveraError->show();
    check(w, QStringLiteral("download"));

    ui.PageCtrl->setCurrentIndex(2);
    w.setActionPointer(5);
    w.runLog()->AddLogEntry(QStringLiteral("Ažuriranje - START"), TLogKind::lkInfo);
    w.runLog()->AddLogEntry(QStringLiteral("Preuzet fajl: Merkantor.exe"), TLogKind::lkOk);
    w.runLog()->AddLogEntry(QStringLiteral("Greška u preuzimanju sa lokacije 127.0.0.1/x"), TLogKind::lkError);
    ui.AdvToolButton1->show();
    ui.AdvToolButton2->show();
    check(w, QStringLiteral("end-log"));

    ui.PageLog->setCurrentIndex(1);
    ui.lblUpdaterLogFile->setText(QStringLiteral("/opt/Zovarir/Log/2013-03-07.txt"));
    // The run's stages make the grid; the test's stand-ins do not.
    auto* grid = w.findChild<UpdaterLogGrid*>();
    if (!grid) {
        grid = new UpdaterLogGrid(ui.updaterLogArea);
        ui.updaterLogArea->layout()->addWidget(grid);
        ui.Label1->raise();
    }
    UpdaterLogLayout layout;
    layout.titles = {QStringLiteral("#"), QStringLiteral("Poruka"), QStringLiteral("a"), QStringLiteral("b"),
        QStringLiteral("c"), QStringLiteral("d")};
    layout.sections = {{QStringLiteral("CONFIG"), {{QStringLiteral("1"), QStringLiteral("Skript 14 izvršen")}}},
        {QStringLiteral("POSLOVNA"), {{QStringLiteral("2"), QStringLiteral("Procedure ažurirane")}}}};
    grid->showLayout(layout);
    check(w, QStringLiteral("end-updater"));
    grid->clearAll();
    ui.Label1->show();
    check(w, QStringLiteral("end-updater-none"));

    ui.PageLog->setCurrentIndex(2);
    ui.lblListografLogFile->setText(QStringLiteral("/opt/Listograf/Logs/2013-03-07.txt"));
    ui.Memo1->setPlainText(QStringLiteral("Izveštaj 12 ažuriran\nIzveštaj 14 ažuriran"));
    check(w, QStringLiteral("end-listograf"));

    TfrmPodesavanja dialog(&w);
    dialog.fill({QStringLiteral("127.0.0.1/update/update.txt"), QStringLiteral("/opt/Zovarir/zovarir"),
        QStringLiteral("/opt/Listograf/listograf"), 0, 1, true});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    check(dialog, QStringLiteral("settings"));
    dialog.hide();

    TfrmStart startDialog(&w);
    startDialog.rbDelayStart->click();
    startDialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&startDialog));
    check(startDialog, QStringLiteral("start-dialog"));
    startDialog.hide();

    TaskDialog info;
    info.content = QStringLiteral("Merkantor: 5.1.0.6 (07.03.2013) => 5.1.0.7\r\n");
    const std::unique_ptr<QMessageBox> box = info.make(&w);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    check(*box, QStringLiteral("info-dialog"));
}

INSTANTIATE_TEST_SUITE_P(Palettes, ThemeContrastTest, ::testing::Values("light", "dark"),
    [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

} // namespace
} // namespace vz
