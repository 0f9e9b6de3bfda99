// The desktop's own tray icon on a real tray host, driven by real pointer
// input: run as the customer on an X server with a tray (tray-host.sh).

#include "MainWindowFixture.h"
#include "common/gui/MainWindowControls.h"
#include "common/gui/Screenshot.h"

#include "app/SystemTrayIcon.h"
#include "logging/RunLog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace vz {
namespace {

using test::MainWindowFixture;

constexpr int WaitMs = 10000;

// Real pointer input through the X server, as a user's mouse gives it.
void pointer(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(xdotool.waitForFinished(WaitMs)) << xdotool.errorString().toStdString();
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
}

void click(const QStringList& moveTo, int button, int times)
{
    pointer(QStringList {QStringLiteral("mousemove")} + moveTo);
    // The pointer is seen where it now is before the button goes down.
    QTest::qWait(100);
    pointer({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times), QStringLiteral("--delay"),
        QStringLiteral("80"), QString::number(button)});
}

void clickAt(const QPoint& at, int button, int times = 1)
{
    click({QString::number(at.x()), QString::number(at.y())}, button, times);
}

// The icon's own window, embedded in the tray host's.
QWidget* iconWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QSystemTrayIconSys") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Within the tray host's window the icon's place is known to the X server
// only: the pointer is moved relative to the icon's window.
void clickIcon(int button, int times = 1)
{
    QWidget* icon = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&icon] { return (icon = iconWindow()) != nullptr; }, WaitMs)) << "no icon in the tray";
    click({QStringLiteral("--window"), QString::number(icon->winId()), QString::number(icon->width() / 2),
              QString::number(icon->height() / 2)},
        button, times);
}

QWidget* balloonTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QBalloonTip") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

QStringList labelTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

class TrayHostTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs an X server with a tray";
        ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, WaitMs))
            << "no tray host on the display";
    }

    // The window with the desktop's icon, started resident: in the tray.
    TfrmVazaZezaduz& startInTray()
    {
        auto icon = std::make_unique<SystemTrayIcon>();
        SystemTrayIcon& real = *icon;
        TfrmVazaZezaduz& w = startWith({QStringLiteral("-m")}, std::move(icon));
        w.showAtLoopStart();
        drawn = real.findChild<QSystemTrayIcon*>();
        return w;
    }

    ::testing::AssertionResult saveScreen(const QString& name) const
    {
        // Once the tray host has drawn what it was given.
        QPixmap screen;
        // A blank picture is told by the check below.
        (void)QTest::qWaitFor(
            [&screen] {
                screen = QGuiApplication::primaryScreen()->grabWindow(0);
                return test::distinctColours(screen.toImage(), test::MinScreenshotColours)
                    >= test::MinScreenshotColours;
            },
            WaitMs);
        return test::saveScreenshot(screen, name);
    }

    QSystemTrayIcon* drawn = nullptr;
};

TEST_F(TrayHostTest, HiddenIntoTheTrayAndBackThroughItsMenu)
{
    TfrmVazaZezaduz& w = startInTray();
    ASSERT_NE(drawn, nullptr) << "the icon is drawn where there is a tray";
    EXPECT_FALSE(w.isVisible()) << "hidden, not minimised: the tray hosts it";
    EXPECT_TRUE(drawn->isVisible());
    EXPECT_EQ(drawn->toolTip(), QStringLiteral("\"Tavrin\" vazazezaduz"));
    EXPECT_FALSE(drawn->icon().isNull());
    EXPECT_TRUE(saveScreen(QStringLiteral("tray-hidden")));

    clickIcon(3);
    QMenu* menu = drawn->contextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, WaitMs)) << "the right button opens popSysTray";
    EXPECT_EQ(menu->objectName(), QStringLiteral("popSysTray"));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Prikaži"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Izlaz"));
    QTest::qWait(200); // the menu painted, for the picture
    EXPECT_TRUE(saveScreen(QStringLiteral("tray-menu")));

    clickAt(menu->mapToGlobal(menu->actionGeometry(items[0]).center()), 1);
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.isVisible() && !w.isMinimized(); }, WaitMs))
        << "Prikaži brings the window back";
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(drawn->isVisible()) << "the icon goes while the window is on screen";
    EXPECT_FALSE(menu->isVisible());
    QTest::qWait(200);
    EXPECT_TRUE(saveScreen(QStringLiteral("window-back")));
}

TEST_F(TrayHostTest, MinimizeShowsTheBalloonAndADoubleClickBringsTheWindowBack)
{
    TfrmVazaZezaduz& w = startInTray();
    ASSERT_NE(drawn, nullptr);
    clickIcon(1, 2);
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.isVisible() && !w.isMinimized(); }, WaitMs))
        << "a double click brings the window back";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    controlsOf(w).Image2->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(drawn->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([] { return balloonTip() != nullptr; }, WaitMs)) << "the balloon is shown";
    const QStringList texts = labelTexts(*balloonTip());
    EXPECT_TRUE(texts.contains(QStringLiteral("Informacija"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("\"Vazazezaduz\" je minimizovan ovde.")))
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(saveScreen(QStringLiteral("tray-balloon")));
    ASSERT_TRUE(QTest::qWaitFor([] { return balloonTip() == nullptr; }, WaitMs)) << "the balloon times out";

    // The second time without a balloon.
    clickIcon(1, 2);
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.isVisible() && !w.isMinimized(); }, WaitMs));
    controlsOf(w).Image2->click();
    QTest::qWait(500);
    EXPECT_EQ(balloonTip(), nullptr);
}

TEST_F(TrayHostTest, TheTrayMenusIzlazEndsTheProgram)
{
    TfrmVazaZezaduz& w = startInTray();
    ASSERT_NE(drawn, nullptr);
    bool closed = false;
    QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closed] { closed = true; });
    clickIcon(3);
    QMenu* menu = drawn->contextMenu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, WaitMs));
    clickAt(menu->mapToGlobal(menu->actionGeometry(menu->actions()[2]).center()), 1);
    ASSERT_TRUE(QTest::qWaitFor([&closed] { return closed; }, WaitMs)) << "Izlaz ends the program";
    EXPECT_FALSE(drawn->isVisible());
    EXPECT_FALSE(w.runLog()->isOpen());
}

// Last: the session's tray host ends. The window is minimised from then on,
// never hidden where nobody could find it, until a tray host starts again.
TEST_F(TrayHostTest, ATrayHostThatEndsLeavesTheWindowMinimisedInstead)
{
    const qint64 host = qEnvironmentVariableIntValue("VZ_TRAY_HOST_PID");
    ASSERT_GT(host, 0) << "the session says which process is the tray host";
    TfrmVazaZezaduz& w = startInTray();
    ASSERT_NE(drawn, nullptr);
    clickIcon(1, 2);
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.isVisible() && !w.isMinimized(); }, WaitMs));

    ASSERT_EQ(::kill(static_cast<pid_t>(host), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, WaitMs));
    controlsOf(w).Image2->click();
    // The window manager's answer comes when it comes on a loaded machine.
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w.isVisible() && w.isMinimized(); }, WaitMs))
        << "no tray to come back from";
    EXPECT_TRUE(w.isHiddenInTray());

    // A hidden start on that desktop waits minimised too.
    auto icon = std::make_unique<SystemTrayIcon>();
    SystemTrayIcon& real = *icon;
    TfrmVazaZezaduz& second = startWith({QStringLiteral("-m")}, std::move(icon));
    second.showAtLoopStart();
    EXPECT_TRUE(QTest::qWaitFor([&second] { return second.isVisible() && second.isMinimized(); }, WaitMs));
    EXPECT_EQ(real.findChild<QSystemTrayIcon*>(), nullptr) << "nothing drawn without a tray";

    // A tray host that starts later is used from the next hide on.
    QProcess laterHost;
    laterHost.start(QStringLiteral("trayer"),
        {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("right"),
            QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"),
            QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(laterHost.waitForStarted(WaitMs)) << laterHost.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, WaitMs));
    second.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&second] { return second.isVisible() && !second.isMinimized(); }, WaitMs));
    controlsOf(second).Image2->click();
    EXPECT_TRUE(QTest::qWaitFor([&second] { return !second.isVisible(); }, WaitMs))
        << "hidden into the tray that has started since";
    drawn = real.findChild<QSystemTrayIcon*>();
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->isVisible());
    clickIcon(1, 2);
    EXPECT_TRUE(QTest::qWaitFor([&second] { return second.isVisible() && !second.isMinimized(); }, WaitMs))
        << "and the window comes back from it";
    laterHost.terminate();
    EXPECT_TRUE(laterHost.waitForFinished(WaitMs));
}

} // namespace
} // namespace vz
