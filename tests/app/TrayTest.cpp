#include "MainWindowFixture.h"
#include "common/gui/FakeTrayIcon.h"
#include "common/gui/MainWindowControls.h"

#include "app/SystemTrayIcon.h"
#include "logging/RunLog.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace vz {
namespace {

using test::FakeTrayIcon;
using test::MainWindowFixture;
using Desktop = FakeTrayIcon::Desktop;

const QString MinimizedText = QStringLiteral("\"Vazazezaduz\" je minimizovan ovde.");
constexpr Desktop BothDesktops[] = {Desktop::WithoutTray, Desktop::WithTray};

const char* desktopName(Desktop desktop)
{
    return desktop == Desktop::WithTray ? "with a tray" : "without a tray";
}

// On screen and not minimised, with the tray icon gone.
bool isBackOnScreen(const TfrmVazaZezaduz& w, const FakeTrayIcon& tray)
{
    return w.isVisible() && !w.isMinimized() && !tray.isVisible();
}

// Brings the window back as a user does: from the tray's menu, or from the
// taskbar where the desktop has no tray.
void bringBack(TfrmVazaZezaduz& w, FakeTrayIcon& tray)
{
    if (tray.isSeen()) {
        EXPECT_TRUE(tray.chooseShow());
    } else {
        w.showNormal();
    }
}

QMenu* trayMenu()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->objectName() == QStringLiteral("popSysTray")) {
            return menu;
        }
    }
    return nullptr;
}

// The desktop's own icon, on the offscreen platform: a desktop without a tray.
TEST(SystemTrayIconTest, MenuHasItsTwoEntriesAndEachRaisesItsRequest)
{
    SystemTrayIcon tray;
    QMenu* menu = trayMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("Prikazi1"));
    EXPECT_EQ(items[0]->text(), QStringLiteral("Prikaži"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->objectName(), QStringLiteral("Izlaz1"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Izlaz"));

    int shows = 0;
    int exits = 0;
    QObject::connect(&tray, &TrayIcon::showRequested, [&shows] { ++shows; });
    QObject::connect(&tray, &TrayIcon::exitRequested, [&exits] { ++exits; });
    items[0]->trigger();
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(exits, 0);
    items[2]->trigger();
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(exits, 1);
}

TEST(SystemTrayIconTest, WithoutATrayItHostsNothingAndKeepsWhatItIsTold)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen desktop has no tray";
    SystemTrayIcon tray;
    EXPECT_FALSE(tray.hostsWindow());
    EXPECT_FALSE(tray.isVisible());
    tray.setVisible(true);
    EXPECT_TRUE(tray.isVisible()) << "to be shown once a tray is there";
    EXPECT_FALSE(tray.hostsWindow());
    EXPECT_EQ(tray.findChild<QSystemTrayIcon*>(), nullptr) << "nothing drawn without a tray";
    tray.setBalloonText(MinimizedText);
    tray.showBalloon();
    tray.setVisible(false);
    EXPECT_FALSE(tray.isVisible());

    // The fake on a desktop without a tray answers the same.
    FakeTrayIcon fake(Desktop::WithoutTray);
    EXPECT_FALSE(fake.hostsWindow());
    fake.setVisible(true);
    EXPECT_TRUE(fake.isVisible());
    fake.setBalloonText(MinimizedText);
    fake.showBalloon();
    EXPECT_TRUE(fake.balloons().isEmpty());
}

TEST(FakeTrayIconTest, BalloonShowsOnlyWithTextOnAnIconThatIsSeen)
{
    struct Case {
        Desktop desktop;
        bool visible;
        QString text;
        bool shown;
    };
    const Case cases[] = {
        {Desktop::WithTray, true, MinimizedText, true},
        {Desktop::WithTray, true, QString(), false},
        {Desktop::WithTray, false, MinimizedText, false},
        {Desktop::WithTray, true, QStringLiteral("Nova verzija je dostupna"), true},
        {Desktop::WithoutTray, true, MinimizedText, false},
    };
    for (const Case& c : cases) {
        FakeTrayIcon tray(c.desktop);
        tray.setVisible(c.visible);
        tray.setBalloonTitle(QStringLiteral("Informacija"));
        tray.setBalloonText(c.text);
        tray.setBalloonTimeout(2000);
        tray.showBalloon();
        ASSERT_EQ(tray.balloons().size(), c.shown ? 1 : 0) << c.text.toStdString() << " " << desktopName(c.desktop);
        if (c.shown) {
            EXPECT_EQ(tray.balloons()[0].title, QStringLiteral("Informacija"));
            EXPECT_EQ(tray.balloons()[0].text, c.text);
            EXPECT_EQ(tray.balloons()[0].timeoutMs, 2000);
        }
        EXPECT_EQ(tray.chooseShow(), c.desktop == Desktop::WithTray && c.visible) << "the menu only on a seen icon";
    }
}

// Adds nothing to the fixture; it gives the tests below their own suite name. GoogleTest makes a
// new fixture object for each of them.
class TrayTest : public MainWindowFixture { };

TEST_F(TrayTest, WindowGivesTheIconItsHintAndBalloon)
{
    start({}, Desktop::WithTray);
    EXPECT_EQ(tray->hint(), QStringLiteral("\"Tavrin\" vazazezaduz"));
    EXPECT_EQ(tray->picture(), TrayPicture::Application);
    EXPECT_FALSE(tray->isVisible()) << "hidden while the window is visible";
    EXPECT_EQ(tray->objectName(), QStringLiteral("TrayIcon1"));
}

TEST_F(TrayTest, MinimizingTwiceShowsTheBalloonOnce)
{
    for (Desktop desktop : BothDesktops) {
        TfrmVazaZezaduz& w = start({}, desktop);
        w.showAtLoopStart();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_FALSE(tray->isVisible());

        controlsOf(w).Image2->click();
        EXPECT_TRUE(w.isHiddenInTray()) << desktopName(desktop);
        EXPECT_TRUE(w.ownState().BaloonShowed);
        if (desktop == Desktop::WithTray) {
            ASSERT_EQ(tray->balloons().size(), 1);
            EXPECT_EQ(tray->balloons()[0].title, QStringLiteral("Informacija"));
            EXPECT_EQ(tray->balloons()[0].text, MinimizedText);
            EXPECT_EQ(tray->balloons()[0].timeoutMs, 2000);
        } else {
            EXPECT_TRUE(tray->balloons().isEmpty()) << "no tray to show it on";
        }

        bringBack(w, *tray);
        EXPECT_TRUE(isBackOnScreen(w, *tray)) << desktopName(desktop);
        controlsOf(w).Image2->click();
        EXPECT_TRUE(w.isHiddenInTray());
        EXPECT_EQ(tray->balloons().size(), desktop == Desktop::WithTray ? 1 : 0) << "no balloon the second time";
    }
}

TEST_F(TrayTest, PendingDelayedStartSwitchesTheTrayPictureForGood)
{
    TfrmVazaZezaduz& w = start({}, Desktop::WithTray);
    w.showAtLoopStart();

    w.MinimizeToTray(true, false);
    EXPECT_EQ(tray->picture(), TrayPicture::Application) << "nothing pending yet";
    w.MinimizeToTray(false, false);

    w.ownState().StartDelaySecs = 3600;
    w.Image2Click();
    EXPECT_EQ(tray->picture(), TrayPicture::Pending);
    ASSERT_EQ(tray->balloons().size(), 1);
    EXPECT_EQ(tray->balloons()[0].picture, TrayPicture::Pending) << "the balloon comes from the pending icon";
    ASSERT_TRUE(tray->doubleClick());
    EXPECT_TRUE(isBackOnScreen(w, *tray));
    EXPECT_EQ(tray->picture(), TrayPicture::Pending) << "restoring keeps the picture";
    w.ownState().StartDelaySecs = 0; // the resident reset
    w.Image2Click();
    EXPECT_EQ(tray->picture(), TrayPicture::Pending) << "and so does minimizing again";
}

TEST_F(TrayTest, ResidentExitButtonGoesBackToTheTrayAndTheTrayMenuEndsTheProgram)
{
    for (Desktop desktop : BothDesktops) {
        TfrmVazaZezaduz& w = start({QStringLiteral("-m")}, desktop);
        ASSERT_TRUE(w.settings().StayRezident);
        w.showAtLoopStart();
        EXPECT_TRUE(w.isHiddenInTray());
        bringBack(w, *tray);
        ASSERT_TRUE(isBackOnScreen(w, *tray));
        bool closed = false;
        QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closed] { closed = true; });

        controlsOf(w).PageCtrl->setCurrentIndex(2);
        w.runLog()->AddLogEntry(QStringLiteral("jedan"), TLogKind::lkOk);
        w.runLog()->AddLogEntry(QStringLiteral("dva"), TLogKind::lkError);
        ASSERT_EQ(w.runLog()->model().entries().size(), 2);
        controlsOf(w).btnIzlaz->click();
        EXPECT_FALSE(closed) << desktopName(desktop);
        EXPECT_TRUE(w.isHiddenInTray()) << desktopName(desktop);
        EXPECT_EQ(w.isVisible(), desktop == Desktop::WithoutTray) << "minimised only where there is no tray";
        EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabStart);
        ASSERT_EQ(w.runLog()->model().rowCount(), 1) << "one empty row below the header";
        for (int column = 0; column < w.runLog()->model().columnCount(); ++column) {
            EXPECT_TRUE(w.runLog()->model().index(0, column).data().toString().isEmpty());
        }
        EXPECT_TRUE(tray->balloons().isEmpty());

        if (desktop == Desktop::WithTray) {
            ASSERT_TRUE(tray->chooseExit());
            EXPECT_TRUE(closed) << "the tray menu's Izlaz ends the program";
        } else {
            EXPECT_FALSE(tray->chooseExit()) << "no tray menu without a tray";
            EXPECT_FALSE(closed);
            w.close(); // from the taskbar
        }
        EXPECT_FALSE(tray->isVisible());
        EXPECT_FALSE(w.runLog()->isOpen());
    }
}

TEST_F(TrayTest, NotResidentBothExitsEndTheProgram)
{
    struct Case {
        const char* what;
        QStringList arguments;
        bool minimizeFirst;
        bool fromTrayMenu;
    };
    const Case cases[] = {
        {"Izlaz button", {}, false, false},
        {"tray menu while hidden by -D", {QStringLiteral("-D"), QStringLiteral("5")}, false, true},
        {"tray menu while hidden by the minimize image", {}, true, true},
    };
    for (const Case& c : cases) {
        TfrmVazaZezaduz& w = start(c.arguments, Desktop::WithTray);
        w.showAtLoopStart();
        if (c.minimizeFirst) {
            EXPECT_FALSE(tray->chooseExit()) << "no tray menu while the window is on screen";
            controlsOf(w).Image2->click();
        }
        bool closed = false;
        QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closed] { closed = true; });
        if (c.fromTrayMenu) {
            ASSERT_TRUE(tray->chooseExit()) << c.what;
        } else {
            controlsOf(w).btnIzlaz->click();
        }
        EXPECT_TRUE(closed) << c.what;
        EXPECT_FALSE(w.isVisible()) << c.what;
        EXPECT_FALSE(tray->isVisible()) << c.what;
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
    for (Desktop desktop : BothDesktops) {
        for (const Case& c : cases) {
            TfrmVazaZezaduz& w = start(c.arguments, desktop);
            w.showAtLoopStart();
            if (c.restoreFirst) {
                bringBack(w, *tray);
            }
            const bool wasInTray = w.isHiddenInTray();
            w.addUpdateListRow(QStringLiteral("Merkantor"), QStringLiteral("5.1.0.7"), QString());
            EXPECT_EQ(controlsOf(w).lvUpdProgData->topLevelItemCount(), 1);
            if (c.back) {
                EXPECT_TRUE(isBackOnScreen(w, *tray)) << c.what << " / " << desktopName(desktop);
            } else {
                EXPECT_TRUE(wasInTray);
                EXPECT_TRUE(w.isHiddenInTray()) << c.what << " / " << desktopName(desktop);
            }
        }
    }

    // Rows added straight to the list count as well.
    TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
    w.showAtLoopStart();
    ASSERT_TRUE(w.isHiddenInTray());
    controlsOf(w).lvUpdProgData->addTopLevelItem(new QTreeWidgetItem(QStringList {QStringLiteral("Kelvara")}));
    EXPECT_TRUE(isBackOnScreen(w, *tray));
}

TEST_F(TrayTest, TrayShowAndDoubleClickBringTheWindowBack)
{
    TfrmVazaZezaduz& w = start({QStringLiteral("-m")}, Desktop::WithTray);
    w.showAtLoopStart();
    ASSERT_TRUE(w.isHiddenInTray());
    EXPECT_FALSE(w.isVisible()) << "hidden, not minimised";
    ASSERT_TRUE(tray->chooseShow());
    EXPECT_TRUE(isBackOnScreen(w, *tray));

    w.MinimizeToTray(true, false);
    EXPECT_TRUE(w.isHiddenInTray());
    EXPECT_TRUE(tray->balloons().isEmpty()) << "no balloon asked for";
    ASSERT_TRUE(tray->doubleClick());
    EXPECT_TRUE(isBackOnScreen(w, *tray));
}

TEST_F(TrayTest, WithoutATrayTheWindowIsMinimisedInsteadOfHidden)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TrayIcon>()> icon;
        bool minimised;
    };
    const Case cases[] = {
        {"the desktop's icon, offscreen", [] { return std::make_unique<SystemTrayIcon>(); }, true},
        {"a desktop without a tray", [] { return std::make_unique<FakeTrayIcon>(Desktop::WithoutTray); }, true},
        {"a desktop with a tray", [] { return std::make_unique<FakeTrayIcon>(Desktop::WithTray); }, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TrayIcon> icon = c.icon();
        TrayIcon& shown = *icon;
        TfrmVazaZezaduz& w = startWith({}, std::move(icon));
        w.showAtLoopStart();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.Image2Click();
        EXPECT_TRUE(shown.isVisible()) << c.what;
        EXPECT_TRUE(w.isHiddenInTray()) << c.what;
        EXPECT_EQ(w.isVisible(), c.minimised) << c.what;
        EXPECT_EQ(w.isMinimized(), c.minimised) << c.what;
        if (c.minimised) {
            // Brought back from the taskbar: the icon goes, as it would on a restore from the tray.
            w.showNormal();
            EXPECT_TRUE(w.isVisible() && !w.isMinimized() && !shown.isVisible()) << c.what;
        }
    }
}

TEST_F(TrayTest, TheDesktopIsAskedEachTimeTheWindowHides)
{
    // Started with the session before the tray host: minimised at first.
    TfrmVazaZezaduz& w = start({QStringLiteral("-m")}, Desktop::WithoutTray);
    w.showAtLoopStart();
    ASSERT_TRUE(w.isMinimized());
    w.showNormal();
    ASSERT_TRUE(isBackOnScreen(w, *tray));

    tray->setDesktop(Desktop::WithTray);
    controlsOf(w).btnIzlaz->click();
    EXPECT_TRUE(w.isHiddenInTray());
    EXPECT_FALSE(w.isVisible()) << "hidden into the tray that has started since";
    ASSERT_TRUE(tray->chooseShow());
    ASSERT_TRUE(isBackOnScreen(w, *tray));

    tray->setDesktop(Desktop::WithoutTray);
    controlsOf(w).Image2->click();
    EXPECT_TRUE(w.isHiddenInTray());
    EXPECT_TRUE(w.isMinimized()) << "the tray has gone: minimised, never lost";
}

TEST_F(TrayTest, WindowShowsAtLoopStartAsStartUpDecided)
{
    struct Case {
        QStringList arguments;
        Desktop desktop;
        bool visible;
        bool minimised;
    };
    const Case cases[] = {
        {{}, Desktop::WithoutTray, true, false},
        {{}, Desktop::WithTray, true, false},
        {{QStringLiteral("-m")}, Desktop::WithoutTray, true, true},
        {{QStringLiteral("-m")}, Desktop::WithTray, false, false},
        {{QStringLiteral("-D"), QStringLiteral("2")}, Desktop::WithoutTray, true, true},
        {{QStringLiteral("-D"), QStringLiteral("2")}, Desktop::WithTray, false, false},
    };
    for (const Case& c : cases) {
        TfrmVazaZezaduz& w = start(c.arguments, c.desktop);
        w.showAtLoopStart();
        const std::string what = c.arguments.join(QLatin1Char(' ')).toStdString() + " / " + desktopName(c.desktop);
        EXPECT_EQ(w.isVisible(), c.visible) << what;
        EXPECT_EQ(w.isMinimized(), c.minimised) << what;
        EXPECT_EQ(tray->isVisible(), w.startsHidden()) << what;
        EXPECT_EQ(tray->isSeen(), w.startsHidden() && c.desktop == Desktop::WithTray) << what;
    }
}

TEST_F(TrayTest, CountdownBringsAMinimisedWindowBack)
{
    TfrmVazaZezaduz& w = start({QStringLiteral("-D"), QStringLiteral("1")});
    w.showAtLoopStart();
    ASSERT_TRUE(w.isHiddenInTray());
    w.sleepTimerTimer();
    EXPECT_TRUE(isBackOnScreen(w, *tray));
    EXPECT_FALSE(controlsOf(w).sleepTimer->isActive());
}

} // namespace
} // namespace vz
