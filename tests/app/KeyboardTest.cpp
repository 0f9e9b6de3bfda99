/*
 * Walks the main window and its dialogs with the keyboard alone and compares the order of the
 * focus with a list of object names. tabChain() does the walking and checks on the way that the
 * controls it meets have an accessible name and description; the tests first bring a page into the
 * state whose order they want. Windows have to be shown and active before keys are sent, since
 * otherwise there is no focus widget to follow.
 */
#include "MainWindowFixture.h"
#include "common/gui/MainWindowControls.h"

#include "app/TfrmPodesavanja.h"
#include "app/TfrmStart.h"
#include "app/logviewers/UpdaterLogGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace vz {
namespace {

using test::MainWindowFixture;

// Presses Tab from the first control until the focus comes back to it and
// gives the object names in the order the focus went.
QStringList tabChain(QWidget& window, QWidget* first)
{
    // Qt reports a focus widget only for the active window, so the walk cannot begin before the
    // activation has arrived.
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::TabFocusReason);
    QStringList names;
    const QWidget* previous = nullptr;
    // The bound ends the walk when the focus gets caught somewhere and never returns to the first
    // control.
    for (int i = 0; i < 40; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused) {
            // Leaves a visible mark in the list, so the caller's comparison fails instead of
            // seeing a chain that is merely short.
            names << QStringLiteral("<none>");
            break;
        }
        // In the first round the focus is on the first control by design; without the i > 0 test
        // the list would come back empty.
        if (i > 0 && focused == first) {
            break;
        }
        // A time field's Tab steps from its hours to its minutes first.
        if (focused != previous) {
            names << focused->objectName();
        }
        previous = focused;
        // Expectations, not assertions: the walk goes on, so one run reports every nameless
        // control it passes.
        EXPECT_FALSE(focused->accessibleName().trimmed().isEmpty()) << focused->objectName().toStdString();
        EXPECT_FALSE(focused->accessibleDescription().trimmed().isEmpty()) << focused->objectName().toStdString();
        // Sent to the widget that has the focus, as a real key press would be.
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return names;
}

class KeyboardTest : public MainWindowFixture { };

TEST_F(KeyboardTest, TabWalksEveryPageInOrderAndEveryControlHasANameAndADescription)
{
    TfrmVazaZezaduz& w = start({});
    const MainWindowControls ui = controlsOf(w);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Tab skips disabled and hidden controls, so the button is enabled and the image shown to get
    // the full chain.
    ui.btnStart->setEnabled(true);
    ui.imgInfo->show();
    QTest::keyClick(&w, Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(ui.btnPodesavanja->isVisible()) << "Shift+F1 shows the settings button";

    const QStringList start {QStringLiteral("btnStart"), QStringLiteral("imgInfo"), QStringLiteral("cbShutDown"),
        QStringLiteral("lvStanje"), QStringLiteral("btnPodesavanja"), QStringLiteral("Image2"),
        QStringLiteral("btnIzlaz")};
    EXPECT_EQ(tabChain(w, ui.btnStart), start);

    // The pages are switched directly, without a run; only the order of the controls matters here.
    ui.PageCtrl->setCurrentWidget(ui.tabDownload);
    w.addUpdateListRow(QStringLiteral("Merkantor"), QStringLiteral("5.1.0.7"), QString());
    EXPECT_EQ(tabChain(w, ui.lvUpdProgData),
        (QStringList {QStringLiteral("lvUpdProgData"), QStringLiteral("btnPodesavanja"), QStringLiteral("btnIzlaz")}));

    ui.PageCtrl->setCurrentWidget(ui.tabEnd);
    // The two arrow buttons of the run log page are hidden until this is called and would be
    // missing from the chain.
    w.ShowLogNavigation(true);
    EXPECT_EQ(tabChain(w, ui.AdvToolButton1),
        (QStringList {QStringLiteral("AdvToolButton1"), QStringLiteral("AdvToolButton2"), QStringLiteral("asgLog"),
            QStringLiteral("btnKopirajIzvestaj"), QStringLiteral("btnSacuvajZaPodrsku"),
            QStringLiteral("btnPodesavanja"), QStringLiteral("btnIzlaz")}));

    // The page buttons work from the keyboard.
    ui.AdvToolButton2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui.AdvToolButton2, Qt::Key_Space);
    // Space on the focused ">" moved the log pages one on, so the walk below starts on the
    // updater's page.
    ASSERT_EQ(ui.PageLog->currentWidget(), ui.tabUpdater);
    const QStringList updater = tabChain(w, ui.AdvToolButton3);
    // Guards mid() and last(). The stops between the two buttons and the exit button are left
    // open.
    ASSERT_GE(updater.size(), 3);
    EXPECT_EQ(updater.mid(0, 2), (QStringList {QStringLiteral("AdvToolButton3"), QStringLiteral("AdvToolButton4")}));
    EXPECT_EQ(updater.last(), QStringLiteral("btnIzlaz"));

    ui.PageLog->setCurrentWidget(ui.tabListografLog);
    EXPECT_EQ(tabChain(w, ui.AdvToolButton5),
        (QStringList {QStringLiteral("AdvToolButton5"), QStringLiteral("AdvToolButton6"), QStringLiteral("Memo1"),
            QStringLiteral("btnPodesavanja"), QStringLiteral("btnIzlaz")}));
}

TEST_F(KeyboardTest, EnterOnTheInfoImageOpensTheListOfNewVersions)
{
    TfrmVazaZezaduz& w = start({});
    const MainWindowControls ui = controlsOf(w);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The first text is the image's hint in the title, text and picture form; the second is what
    // the list shows.
    w.showInfoImage(QStringLiteral("Nove verzije|Merkantor|0"), QStringLiteral("Merkantor: 5.1.0.6 => 5.1.0.7"));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ui.imgInfo->setFocus(Qt::TabFocusReason);
    bool shown = false;
    QTest::keyClick(ui.imgInfo, Qt::Key_Return);
    // Opened without waiting: up once the key has been handled.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The list is recognised by its object name, and closed at once so that no modal box
        // outlives the test.
        if (top->objectName() == QStringLiteral("AdvTaskDialog1") && top->isVisible()) {
            shown = true;
            top->close();
        }
    }
    EXPECT_TRUE(shown);
}

TEST_F(KeyboardTest, SettingsDialogTabsTopToBottomEnterConfirmsAndEscapeCancels)
{
    TfrmVazaZezaduz& w = start({});
    TfrmPodesavanja dialog(&w);
    dialog.fill({QStringLiteral("127.0.0.1/u.txt"), QStringLiteral("/opt/z"), QStringLiteral("/opt/l"), 0, 0, false});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // item0 stands here twice because two different controls carry that name; tabChain() compares
    // pointers, so both are listed.
    EXPECT_EQ(tabChain(dialog, dialog.ebUpdFile),
        (QStringList {QStringLiteral("ebUpdFile"), QStringLiteral("ebUpdaterPath"), QStringLiteral("ebListografPath"),
            QStringLiteral("item0"), QStringLiteral("item0"), QStringLiteral("chkAutorun"), QStringLiteral("btnOk"),
            QStringLiteral("btnCancel")}));

    // Return and the keypad's Enter are separate keys in Qt, hence a case for each.
    const struct {
        Qt::Key key;
        int result;
    } cases[] = {
        {Qt::Key_Return, QDialog::Accepted}, {Qt::Key_Enter, QDialog::Accepted}, {Qt::Key_Escape, QDialog::Rejected}};
    for (const auto& c : cases) {
        // -1 is neither Accepted (1) nor Rejected (0), so the result read below must come from
        // this key press and not from the previous round.
        dialog.setResult(-1);
        // The round before closed the dialog, so it is shown again and must become active again.
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The key is pressed inside a text field, which shows that the field passes it on to the
        // dialog.
        dialog.ebUpdaterPath->setFocus();
        QTest::keyClick(dialog.ebUpdaterPath, c.key);
        EXPECT_EQ(dialog.result(), c.result) << c.key;
        EXPECT_FALSE(dialog.isVisible()) << c.key;
    }
}

TEST_F(KeyboardTest, StartDialogTabsThroughItsChoicesInOrder)
{
    TfrmVazaZezaduz& w = start({});
    TfrmStart dialog(&w);
    // Clicked before the walk, so the chain is that of the dialog with this choice taken.
    dialog.rbDelayStart->click();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QStringList chain = tabChain(dialog, dialog.rbDelayStart);
    EXPECT_EQ(chain,
        (QStringList {QStringLiteral("rbDelayStart"), QStringLiteral("rbStartZa"), QStringLiteral("cbStartZa"),
            QStringLiteral("dtStartU"), QStringLiteral("btnOK"), QStringLiteral("btnCancel")}));
}

} // namespace
} // namespace vz
