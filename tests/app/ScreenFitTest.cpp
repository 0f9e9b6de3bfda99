/*
 * Checks that the program's windows and dialogs fit a small laptop screen at the display scale the
 * environment sets. The helpers read that scale, judge whether a window lies inside the usable
 * screen area, and walk the keyboard focus round a window to see that what has the focus is also
 * in view. The large test opens the main window, walks three of its pages in turn, then shows two
 * forms and a message box on top of it. Each of these stops saves a screenshot whose name carries
 * the scale.
 */
#include "MainWindowFixture.h"
#include "common/gui/MainWindowControls.h"

#include "app/TaskDialog.h"
#include "app/TfrmPodesavanja.h"
#include "app/TfrmStart.h"
#include "logging/RunLog.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

namespace vz {
namespace {

using test::MainWindowFixture;

// Run by ctest on a 1366 x 768 screen at the scale factor QT_SCALE_FACTOR gives.
double scaleFactor()
{
    bool ok = false;
    // An unset or unreadable variable leaves ok false and gives 1.0, so the 0 of a failed
    // conversion does not reach the divisions in the screen test.
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? scale : 1.0;
}

QString scaleName()
{
    // A scale of 1.25 becomes 1_25, which keeps the dot out of the screenshot names.
    return QString::number(scaleFactor()).replace(QLatin1Char('.'), QLatin1Char('_'));
}

class ScreenFitTest : public MainWindowFixture {
protected:
    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    static void expectOnScreen(const QWidget& window, const char* what)
    {
        // frameGeometry() counts the title bar and borders too, so a window whose frame alone
        // sticks out fails here.
        EXPECT_TRUE(available().contains(window.frameGeometry()))
            << what << ": " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
            << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " on " << available().width()
            << "x" << available().height();
    }

    // Every control the keyboard reaches is in view when it has the focus:
    // whole when it fits the view, else as much of it as the view holds.
    static void expectEachFocusedControlInView(QWidget& window, QWidget* first)
    {
        const auto* scroller = window.findChild<QScrollArea*>(QStringLiteral("scrClient"));
        const QSize view = scroller ? scroller->viewport()->size() : window.size();
        window.activateWindow();
        // focusWidget() is null while no window of the application is active, so the walk can
        // start only after this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        first->setFocus(Qt::TabFocusReason);
        // The walk ends when Tab comes back to the first control; i = 0 is exempt because the
        // focus starts there. Thirty steps bound it if the focus does not come round.
        for (int i = 0; i < 30; ++i) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            if (i > 0 && focused == first) {
                break;
            }
            const QRect whole = focused->rect();
            // visibleRegion() is clipped by the parent widgets, so a control partly scrolled out
            // gives a rectangle smaller than its own rect().
            const QRect seen = focused->visibleRegion().boundingRect();
            if (whole.width() <= view.width() && whole.height() <= view.height()) {
                EXPECT_EQ(seen, whole) << focused->objectName().toStdString();
            } else {
                // Three quarters of what could show is enough: a control 900 wide in a view 600
                // wide must show at least 600 * 3 / 4 = 450.
                EXPECT_GE(seen.width(), std::min(whole.width(), view.width()) * 3 / 4)
                    << focused->objectName().toStdString();
                EXPECT_GE(seen.height(), std::min(whole.height(), view.height()) * 3 / 4)
                    << focused->objectName().toStdString();
            }
            QTest::keyClick(focused, Qt::Key_Tab);
        }
    }
};

TEST_F(ScreenFitTest, TheScreenIsTheLaptopsAtTheChosenScale)
{
    const QSize logical = QGuiApplication::primaryScreen()->geometry().size();
    // The logical size is rounded to whole pixels, hence the tolerance: 1366 / 1.5 is 910.67.
    EXPECT_NEAR(logical.width(), 1366 / scaleFactor(), 1.0);
    EXPECT_NEAR(logical.height(), 768 / scaleFactor(), 1.0);
}

TEST_F(ScreenFitTest, EveryWindowOpensFullyOnTheScreenAndScrollsToEveryControl)
{
    TfrmVazaZezaduz& w = start({});
    const MainWindowControls ui = controlsOf(w);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    expectOnScreen(w, "main window");
    // boundedTo() takes the smaller width and height, so the size survives unchanged only if both
    // fit. At scale 1.5 the screen is 512 high, the result is at most 701 x 512, and fits is
    // false.
    const bool fits = QSize(701, 570).boundedTo(available().size()) == QSize(701, 570);
    auto* scroller = w.findChild<QScrollArea*>(QStringLiteral("scrClient"));
    EXPECT_EQ(scroller == nullptr, fits) << "a scroll area only where the window does not fit";
    if (fits) {
        EXPECT_EQ(w.size(), QSize(701, 570));
    }

    // Tab passes over disabled and hidden controls, so these are enabled and shown first to bring
    // more of the page into the walk.
    ui.btnStart->setEnabled(true);
    ui.imgInfo->show();
    QTest::keyClick(&w, Qt::Key_F1, Qt::ShiftModifier);
    expectEachFocusedControlInView(w, ui.btnStart);
    EXPECT_TRUE(test::saveScreenshot(w, QStringLiteral("scale%1-start").arg(scaleName())));

    ui.PageCtrl->setCurrentWidget(ui.tabDownload);
    w.addUpdateListRow(QStringLiteral("Merkantor"), QStringLiteral("5.1.0.7"), QStringLiteral("Završeno"));
    expectEachFocusedControlInView(w, ui.lvUpdProgData);
    EXPECT_TRUE(test::saveScreenshot(w, QStringLiteral("scale%1-download").arg(scaleName())));

    ui.PageCtrl->setCurrentWidget(ui.tabEnd);
    w.runLog()->AddLogEntry(QStringLiteral("Ažuriranje - Završeno"), TLogKind::lkInfo);
    w.ShowLogNavigation(true);
    expectEachFocusedControlInView(w, ui.AdvToolButton1);
    EXPECT_TRUE(test::saveScreenshot(w, QStringLiteral("scale%1-end").arg(scaleName())));

    TfrmPodesavanja settingsDialog(&w);
    settingsDialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settingsDialog));
    expectOnScreen(settingsDialog, "settings dialog");
    EXPECT_TRUE(test::saveScreenshot(settingsDialog, QStringLiteral("scale%1-settings").arg(scaleName())));
    settingsDialog.hide();

    TfrmStart startDialog(&w);
    startDialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&startDialog));
    expectOnScreen(startDialog, "start dialog");
    EXPECT_TRUE(test::saveScreenshot(startDialog, QStringLiteral("scale%1-start-dialog").arg(scaleName())));
    startDialog.hide();

    TaskDialog info;
    info.content = QStringLiteral("Merkantor: 5.1.0.6 (07.03.2013) => 5.1.0.7\r\n");
    const std::unique_ptr<QMessageBox> box = info.make(&w);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    expectOnScreen(*box, "info dialog");
    EXPECT_TRUE(test::saveScreenshot(*box, QStringLiteral("scale%1-info-dialog").arg(scaleName())));
}

} // namespace
} // namespace vz
