#include "MainWindowFixture.h"
#include "common/gui/MainWindowControls.h"

#include "app/TrayIcon.h"
#include "logging/RunLog.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace vz {
namespace {

using test::MainWindowFixture;

const QString MinimizedText = QStringLiteral("\"Vazazezaduz\" je minimizovan ovde.");

const char* trayName(SystemTray tray)
{
    switch (tray) {
    case SystemTray::Detect:
        return "detect";
    case SystemTray::Present:
        return "present";
    case SystemTray::Absent:
        return "absent";
    }
    return "?";
}

// On screen and not minimised, with the tray icon gone.
bool isBackOnScreen(const TfrmVazaZezaduz& w)
{
    return w.isVisible() && !w.isMinimized() && !w.trayIcon().isVisible();
}

TEST(TrayIconTest, HintMenuAndBalloonAsGiven)
{
    TrayIcon tray(SystemTray::Absent);
    EXPECT_EQ(tray.hint(), QStringLiteral("\"Tavrin\" vazazezaduz"));
    EXPECT_FALSE(tray.isVisible());
    EXPECT_EQ(tray.picture(), TrayPicture::Application);
    EXPECT_EQ(tray.balloonTitle(), QStringLiteral("Informacija"));
    EXPECT_EQ(tray.balloonText(), MinimizedText);
    EXPECT_EQ(TrayIcon::BalloonTimeoutMs, 2000);

    ASSERT_NE(tray.popSysTray(), nullptr);
    EXPECT_EQ(tray.popSysTray()->objectName(), QStringLiteral("popSysTray"));
    const QList<QAction*> items = tray.popSysTray()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], tray.Prikazi1());
    EXPECT_EQ(items[0]->text(), QStringLiteral("Prikaži"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2], tray.Izlaz1());
    EXPECT_EQ(items[2]->text(), QStringLiteral("Izlaz"));
}

TEST(TrayIconTest, BalloonShowsOnlyWithTextWhileTheIconIsShown)
{
    struct Case {
        bool visible;
        QString text;
        bool shown;
    };
    const Case cases[] = {
        {true, MinimizedText, true},
        {true, QString(), false},
        {false, MinimizedText, false},
        {true, QStringLiteral("Nova verzija je dostupna"), true},
    };
    for (const Case& c : cases) {
        TrayIcon tray(SystemTray::Absent);
        tray.setVisible(c.visible);
        tray.setBalloonText(c.text);
        EXPECT_EQ(tray.showBalloon(), c.shown) << c.text.toStdString();
        EXPECT_EQ(tray.balloonsShown(), c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(tray.lastBalloon().title, QStringLiteral("Informacija"));
            EXPECT_EQ(tray.lastBalloon().text, c.text);
            EXPECT_EQ(tray.lastBalloon().timeoutMs, 2000);
        }
    }
}

TEST(TrayIconTest, MenuItemsAndDoubleClickRaiseTheirRequests)
{
    TrayIcon tray(SystemTray::Absent);
    int shows = 0;
    int exits = 0;
    QObject::connect(&tray, &TrayIcon::showRequested, [&shows] { ++shows; });
    QObject::connect(&tray, &TrayIcon::exitRequested, [&exits] { ++exits; });
    tray.Prikazi1()->trigger();
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(exits, 0);
    tray.Izlaz1()->trigger();
    EXPECT_EQ(exits, 1);
}

TEST(TrayIconTest, WhetherTheTrayHostsTheWindowFollowsTheDesktop)
{
    TrayIcon present(SystemTray::Present);
    TrayIcon absent(SystemTray::Absent);
    TrayIcon detect(SystemTray::Detect);
    EXPECT_TRUE(present.hostsWindow());
    EXPECT_FALSE(absent.hostsWindow());
    EXPECT_EQ(detect.hostsWindow(), TrayIcon::isSystemTrayAvailable());
    EXPECT_FALSE(absent.hasSystemIcon());
    EXPECT_EQ(detect.hasSystemIcon(), TrayIcon::isSystemTrayAvailable());
}

class TrayTest : public MainWindowFixture { };

TEST_F(TrayTest, MinimizingTwiceShowsTheBalloonOnce)
{
    for (SystemTray mode : {SystemTray::Detect, SystemTray::Present}) {
        TfrmVazaZezaduz& w = start({}, mode);
        w.showAtLoopStart();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        TrayIcon& tray = w.trayIcon();
        EXPECT_FALSE(tray.isVisible());

        controlsOf(w).Image2->click();
        EXPECT_TRUE(w.isHiddenInTray()) << trayName(mode);
        EXPECT_TRUE(w.ownState().BaloonShowed);
        ASSERT_EQ(tray.balloonsShown(), 1);
        EXPECT_EQ(tray.lastBalloon().title, QStringLiteral("Informacija"));
        EXPECT_EQ(tray.lastBalloon().text, MinimizedText);
        EXPECT_EQ(tray.lastBalloon().timeoutMs, 2000);

        w.Prikazi1Click();
        EXPECT_TRUE(isBackOnScreen(w)) << trayName(mode);
        controlsOf(w).Image2->click();
        EXPECT_TRUE(w.isHiddenInTray());
        EXPECT_EQ(tray.balloonsShown(), 1) << "no balloon the second time";
        EXPECT_TRUE(tray.balloonText().isEmpty());
    }
}

TEST_F(TrayTest, PendingDelayedStartSwitchesTheTrayPictureForGood)
{
    TfrmVazaZezaduz& w = start({});
    w.showAtLoopStart();
    TrayIcon& tray = w.trayIcon();

    w.MinimizeToTray(true, false);
    EXPECT_EQ(tray.picture(), TrayPicture::Application) << "nothing pending yet";
    w.MinimizeToTray(false, false);

    w.ownState().StartDelaySecs = 3600;
    w.Image2Click();
    EXPECT_EQ(tray.picture(), TrayPicture::Pending);
    w.TrayIcon1DblClick();
    EXPECT_TRUE(isBackOnScreen(w));
    EXPECT_EQ(tray.picture(), TrayPicture::Pending) << "restoring keeps the picture";
    w.ownState().StartDelaySecs = 0; // the resident reset
    w.Image2Click();
    EXPECT_EQ(tray.picture(), TrayPicture::Pending) << "and so does minimizing again";
    EXPECT_FALSE(tray.icon().isNull());
}

TEST_F(TrayTest, ResidentExitButtonGoesBackToTheTrayAndTheTrayMenuEndsTheProgram)
{
    for (SystemTray mode : {SystemTray::Detect, SystemTray::Present}) {
        TfrmVazaZezaduz& w = start({QStringLiteral("-m")}, mode);
        ASSERT_TRUE(w.settings().StayRezident);
        w.showAtLoopStart();
        EXPECT_TRUE(w.isHiddenInTray());
        w.Prikazi1Click();
        ASSERT_TRUE(isBackOnScreen(w));
        bool closed = false;
        QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closed] { closed = true; });

        controlsOf(w).PageCtrl->setCurrentIndex(2);
        w.runLog()->AddLogEntry(QStringLiteral("jedan"), TLogKind::lkOk);
        w.runLog()->AddLogEntry(QStringLiteral("dva"), TLogKind::lkError);
        ASSERT_EQ(w.runLog()->model().entries().size(), 2);
        controlsOf(w).btnIzlaz->click();
        EXPECT_FALSE(closed) << trayName(mode);
        EXPECT_TRUE(w.isHiddenInTray()) << trayName(mode);
        EXPECT_EQ(w.isVisible(), mode == SystemTray::Detect) << "minimised only where there is no tray";
        EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabStart);
        ASSERT_EQ(w.runLog()->model().rowCount(), 1) << "one empty row below the header";
        for (int column = 0; column < w.runLog()->model().columnCount(); ++column) {
            EXPECT_TRUE(w.runLog()->model().index(0, column).data().toString().isEmpty());
        }
        EXPECT_EQ(w.trayIcon().balloonsShown(), 0);

        w.trayIcon().Izlaz1()->trigger();
        EXPECT_TRUE(closed) << "the tray menu's Izlaz ends the program";
        EXPECT_FALSE(w.trayIcon().isVisible());
        EXPECT_FALSE(w.runLog()->isOpen());
    }
}

TEST_F(TrayTest, NotResidentBothExitsEndTheProgram)
{
    struct Case {
        const char* what;
        QStringList arguments;
        bool fromTrayMenu;
    };
    const Case cases[] = {
        {"Izlaz button", {}, false},
        {"tray menu while hidden by -D", {QStringLiteral("-D"), QStringLiteral("5")}, true},
        {"tray menu while visible", {}, true},
    };
    for (const Case& c : cases) {
        TfrmVazaZezaduz& w = start(c.arguments);
        w.showAtLoopStart();
        bool closed = false;
        QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closed] { closed = true; });
        if (c.fromTrayMenu) {
            w.trayIcon().Izlaz1()->trigger();
        } else {
            controlsOf(w).btnIzlaz->click();
        }
        EXPECT_TRUE(closed) << c.what;
        EXPECT_FALSE(w.isVisible()) << c.what;
    }
}

TEST_F(TrayTest, NewUpdateRowBringsBackOnlyAResidentWindowFromTheTray)
{
    struct Case {
        const char* what;
        QStringList arguments;
        bool restoreFirst;
        bool back;
    };
    const Case cases[] = {
        {"not resident, hidden by -D", {QStringLiteral("-D"), QStringLiteral("5")}, false, false},
        {"resident, in the tray", {QStringLiteral("-m")}, false, true},
        {"resident with a countdown, in the tray", {QStringLiteral("-m"), QStringLiteral("-d"), QStringLiteral("5")},
            false, true},
        {"resident, already on screen", {QStringLiteral("-m")}, true, true},
        {"visible start", {}, false, true},
    };
    for (SystemTray mode : {SystemTray::Detect, SystemTray::Present}) {
        for (const Case& c : cases) {
            TfrmVazaZezaduz& w = start(c.arguments, mode);
            w.showAtLoopStart();
            if (c.restoreFirst) {
                w.Prikazi1Click();
            }
            const bool wasInTray = w.isHiddenInTray();
            w.addUpdateListRow(QStringLiteral("Merkantor"), QStringLiteral("5.1.0.7"), QString());
            EXPECT_EQ(controlsOf(w).lvUpdProgData->topLevelItemCount(), 1);
            if (c.back) {
                EXPECT_TRUE(isBackOnScreen(w)) << c.what << " / " << trayName(mode);
            } else {
                EXPECT_TRUE(wasInTray);
                EXPECT_TRUE(w.isHiddenInTray()) << c.what << " / " << trayName(mode);
            }
        }
    }

    // Rows added straight to the list count as well.
    TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
    w.showAtLoopStart();
    ASSERT_TRUE(w.isHiddenInTray());
    controlsOf(w).lvUpdProgData->addTopLevelItem(new QTreeWidgetItem(QStringList {QStringLiteral("Kelvara")}));
    EXPECT_TRUE(isBackOnScreen(w));
}

TEST_F(TrayTest, TrayShowAndDoubleClickBringTheWindowBack)
{
    TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
    w.showAtLoopStart();
    ASSERT_TRUE(w.isHiddenInTray());
    w.trayIcon().Prikazi1()->trigger();
    EXPECT_TRUE(isBackOnScreen(w));

    w.MinimizeToTray(true, false);
    EXPECT_TRUE(w.isHiddenInTray());
    EXPECT_EQ(w.trayIcon().balloonsShown(), 0) << "no balloon asked for";
    emit w.trayIcon().doubleClicked();
    EXPECT_TRUE(isBackOnScreen(w));
}

TEST_F(TrayTest, WithoutATrayTheWindowIsMinimisedInsteadOfHidden)
{
    ASSERT_FALSE(TrayIcon::isSystemTrayAvailable()) << "the offscreen desktop has no tray";
    struct Case {
        SystemTray mode;
        bool minimised;
    };
    for (const Case& c :
        {Case {SystemTray::Detect, true}, Case {SystemTray::Absent, true}, Case {SystemTray::Present, false}}) {
        TfrmVazaZezaduz& w = start({}, c.mode);
        w.showAtLoopStart();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.Image2Click();
        EXPECT_TRUE(w.trayIcon().isVisible()) << trayName(c.mode);
        EXPECT_TRUE(w.isHiddenInTray());
        EXPECT_EQ(w.isVisible(), c.minimised) << trayName(c.mode);
        EXPECT_EQ(w.isMinimized(), c.minimised) << trayName(c.mode);
        if (c.minimised) {
            // Brought back from the taskbar: the icon goes, as it would on a restore from the tray.
            w.showNormal();
            EXPECT_TRUE(isBackOnScreen(w)) << trayName(c.mode);
        }
    }
}

TEST_F(TrayTest, WindowShowsAtLoopStartAsStartUpDecided)
{
    struct Case {
        QStringList arguments;
        SystemTray mode;
        bool visible;
        bool minimised;
    };
    const Case cases[] = {
        {{}, SystemTray::Detect, true, false},
        {{}, SystemTray::Present, true, false},
        {{QStringLiteral("-m")}, SystemTray::Detect, true, true},
        {{QStringLiteral("-m")}, SystemTray::Present, false, false},
        {{QStringLiteral("-D"), QStringLiteral("2")}, SystemTray::Detect, true, true},
        {{QStringLiteral("-D"), QStringLiteral("2")}, SystemTray::Present, false, false},
    };
    for (const Case& c : cases) {
        TfrmVazaZezaduz& w = start(c.arguments, c.mode);
        w.showAtLoopStart();
        const std::string what = c.arguments.join(QLatin1Char(' ')).toStdString() + " / " + trayName(c.mode);
        EXPECT_EQ(w.isVisible(), c.visible) << what;
        EXPECT_EQ(w.isMinimized(), c.minimised) << what;
        EXPECT_EQ(w.trayIcon().isVisible(), w.startsHidden()) << what;
    }
}

TEST_F(TrayTest, CountdownBringsAMinimisedWindowBack)
{
    TfrmVazaZezaduz& w = start({QStringLiteral("-D"), QStringLiteral("1")});
    w.showAtLoopStart();
    ASSERT_TRUE(w.isHiddenInTray());
    w.sleepTimerTimer();
    EXPECT_TRUE(isBackOnScreen(w));
    EXPECT_FALSE(controlsOf(w).sleepTimer->isActive());
}

} // namespace
} // namespace vz
