/*
 * Drives the start dialog with simulated clicks, keys and value changes, then checks its texts,
 * which controls are enabled and which result it closes with. The fixture shows a new dialog for
 * each test. Tests of the modal result go through execWith(), which queues the input first and
 * then blocks in exec() until that input closes the dialog. The last test carries the dialog's
 * choice() on into a StartScheduler with a fixed clock and reads the armed delay from WindowState.
 */
#include "app/TfrmStart.h"
#include "common/TestHelpers.h"
#include "common/gui/Screenshot.h"
#include "discovery/WindowState.h"
#include "run/schedule/StartScheduler.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace vz {
namespace {

// Clicks on the indicator: the middle of a wide radio button is outside its hit area.
void clickRadio(QRadioButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

class StartDialogTest : public ::testing::Test {
protected:
    // The clicks and keys of the tests need a window that is on screen. A fatal failure here makes
    // gtest skip the test body, so no test runs against an unexposed dialog.
    void SetUp() override
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Runs the dialog modally and performs `act` from inside its loop.
    int execWith(const std::function<void()>& act)
    {
        // SetUp() has already shown the dialog, so it is hidden first and exec() does the showing,
        // as it would for a dialog opened modally.
        dialog.hide();
        // Queued before exec(), because exec() does not return until the dialog closes. The zero
        // timer fires once the modal loop runs. `act` has to close the dialog, otherwise the test
        // hangs in exec().
        QTimer::singleShot(0, &dialog, act);
        return dialog.exec();
    }

    // The four controls of the delayed start are expected to switch together. isEnabled() also
    // turns false when a parent widget is disabled, so this holds whichever level is switched.
    void expectDelayControlsEnabled(bool enabled) const
    {
        EXPECT_EQ(dialog.rbStartZa->isEnabled(), enabled);
        EXPECT_EQ(dialog.rbStartU->isEnabled(), enabled);
        EXPECT_EQ(dialog.cbStartZa->isEnabled(), enabled);
        EXPECT_EQ(dialog.dtStartU->isEnabled(), enabled);
    }

    // gtest builds a new fixture for each test, so selections made in one test do not reach the
    // next. Within a test the dialog keeps its state between execWith() calls.
    TfrmStart dialog;
};

TEST_F(StartDialogTest, ShowsItsControlsAndTexts)
{
    EXPECT_EQ(dialog.size(), QSize(340, 259));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.HTMLabel1->text(), QStringLiteral("<b>Početak ažuriranja sistema</b>"));
    EXPECT_EQ(dialog.pnlAkcije->title(), QStringLiteral("Akcije"));
    EXPECT_EQ(dialog.rbStartNow->text(), QStringLiteral("startuj ažuriranje odmah"));
    EXPECT_EQ(dialog.rbDelayStart->text(), QStringLiteral("odloženo ažuriranje"));
    EXPECT_EQ(dialog.rbStartZa->text(), QStringLiteral("pokreni ažuriranje za"));
    EXPECT_EQ(dialog.rbStartU->text(), QStringLiteral("pokreni ažuriranje u:"));
    EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("U redu"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Odustajem"));

    // The order matters as much as the texts: the delay is picked by index, so index 0 has to stay
    // "1 sat" (3600 s) and index 3 "8 sati" (28800 s).
    QStringList items;
    for (int i = 0; i < dialog.cbStartZa->count(); ++i) {
        items << dialog.cbStartZa->itemText(i);
    }
    EXPECT_EQ(items,
        QStringList(
            {QStringLiteral("1 sat"), QStringLiteral("2 sata"), QStringLiteral("5 sati"), QStringLiteral("8 sati")}));
    EXPECT_EQ(dialog.dtStartU->displayFormat(), QStringLiteral("HH:mm"));
    EXPECT_EQ(dialog.dtStartU->time(), QTime(17, 0));
    EXPECT_EQ(dialog.cbStartZa->currentIndex(), 0);

    // Two separate radio groups, each with its own default. rbStartZa is checked although it is
    // disabled, so choosing the delayed start already has a complete setting: one hour.
    EXPECT_TRUE(dialog.rbStartNow->isChecked());
    EXPECT_FALSE(dialog.rbDelayStart->isChecked());
    EXPECT_TRUE(dialog.rbStartZa->isChecked());
    EXPECT_FALSE(dialog.rbStartU->isChecked());
    expectDelayControlsEnabled(false);

    // Taken before any input, so the picture shows the dialog in its initial state.
    const QImage shot = dialog.grab().toImage();
    ASSERT_TRUE(test::saveScreenshot(shot, QStringLiteral("vz-start-dialog")));
}

TEST_F(StartDialogTest, DelayControlsFollowTheFirstGroup)
{
    clickRadio(dialog.rbDelayStart);
    EXPECT_TRUE(dialog.rbDelayStart->isChecked());
    EXPECT_FALSE(dialog.rbStartNow->isChecked());
    expectDelayControlsEnabled(true);

    // The key steps the hour section, 17:00 to 18:00. Changing the time also has to select
    // rbStartU without a click on it.
    QTest::keyClick(dialog.dtStartU, Qt::Key_Up);
    EXPECT_EQ(dialog.dtStartU->time(), QTime(18, 0));
    EXPECT_TRUE(dialog.rbStartU->isChecked());
    EXPECT_FALSE(dialog.rbStartZa->isChecked());
    // The groups are independent.
    EXPECT_TRUE(dialog.rbDelayStart->isChecked());

    // The same rule in the other direction: moving the list from index 0 to 1 takes the selection
    // back from rbStartU.
    QTest::keyClick(dialog.cbStartZa, Qt::Key_Down);
    EXPECT_EQ(dialog.cbStartZa->currentIndex(), 1);
    EXPECT_TRUE(dialog.rbStartZa->isChecked());
    EXPECT_FALSE(dialog.rbStartU->isChecked());

    // Selects rbStartU again, which is not the default of its group. If going back to rbStartNow
    // reset the group, the last check would find rbStartZa instead.
    QTest::keyClick(dialog.dtStartU, Qt::Key_Up);
    ASSERT_TRUE(dialog.rbStartU->isChecked());
    clickRadio(dialog.rbStartNow);
    EXPECT_TRUE(dialog.rbStartNow->isChecked());
    expectDelayControlsEnabled(false);
    // The group-1 choice is kept.
    EXPECT_TRUE(dialog.rbStartU->isChecked());
}

TEST_F(StartDialogTest, EnterConfirmsAndEscapeCancelsFromAnyControl)
{
    // Enables the list and the time field, which are disabled by default and would not handle the
    // keys sent to them below.
    clickRadio(dialog.rbDelayStart);
    const struct {
        // Picks the widget that receives the key. Return is the main key and Enter the keypad one;
        // Qt reports them as different keys, so both are covered.
        std::function<QWidget*(TfrmStart&)> target;
        Qt::Key key;
        int result;
        const char* why;
    } cases[] = {
        {[](TfrmStart& d) -> QWidget* { return &d; }, Qt::Key_Return, QDialog::Accepted, "dialog, Return"},
        {[](TfrmStart& d) -> QWidget* { return &d; }, Qt::Key_Enter, QDialog::Accepted, "dialog, keypad Enter"},
        {[](TfrmStart& d) -> QWidget* { return &d; }, Qt::Key_Escape, QDialog::Rejected, "dialog, Escape"},
        {[](TfrmStart& d) -> QWidget* { return d.cbStartZa; }, Qt::Key_Return, QDialog::Accepted, "list, Return"},
        {[](TfrmStart& d) -> QWidget* { return d.dtStartU; }, Qt::Key_Return, QDialog::Accepted, "time, Return"},
        {[](TfrmStart& d) -> QWidget* { return d.dtStartU; }, Qt::Key_Escape, QDialog::Rejected, "time, Escape"},
        {[](TfrmStart& d) -> QWidget* { return d.btnCancel; }, Qt::Key_Return, QDialog::Accepted,
            "Enter confirms even on Odustajem"},
        {[](TfrmStart& d) -> QWidget* { return d.btnOK; }, Qt::Key_Escape, QDialog::Rejected, "U redu, Escape"},
        {[](TfrmStart& d) -> QWidget* { return d.rbStartNow; }, Qt::Key_Return, QDialog::Accepted, "radio, Return"},
    };
    // One dialog serves all rows: accepting or rejecting only hides it, and exec() can show it
    // again.
    for (const auto& c : cases) {
        QWidget* target = c.target(dialog);
        const int result = execWith([target, key = c.key] { QTest::keyClick(target, key); });
        EXPECT_EQ(result, c.result) << c.why;
    }
}

TEST_F(StartDialogTest, ButtonsAndClosingGiveTheirResults)
{
    EXPECT_EQ(execWith([this] { QTest::mouseClick(dialog.btnOK, Qt::LeftButton); }), QDialog::Accepted);
    EXPECT_EQ(execWith([this] { QTest::mouseClick(dialog.btnCancel, Qt::LeftButton); }), QDialog::Rejected);
    // Closing the window ends in reject() for a QDialog, so it must count as a cancel and not as a
    // confirmed start.
    EXPECT_EQ(execWith([this] { dialog.close(); }), QDialog::Rejected);
}

// Each row operates a new dialog, passes its choice to the scheduler and compares the armed flag
// and the seconds. Rows that are not armed expect 0, the delay a new WindowState starts with.
TEST_F(StartDialogTest, EachOptionArmsItsCountdown)
{
    const struct {
        std::function<void(TfrmStart&)> choose;
        bool armed;
        qint32 seconds;
        const char* why;
    } cases[] = {
        {[](TfrmStart&) {}, false, 0, "startuj ažuriranje odmah"},
        {[](TfrmStart& d) { clickRadio(d.rbDelayStart); }, true, 3600, "1 sat"},
        {[](TfrmStart& d) {
             clickRadio(d.rbDelayStart);
             d.cbStartZa->setCurrentIndex(1);
         },
            true, 7200, "2 sata"},
        {[](TfrmStart& d) {
             clickRadio(d.rbDelayStart);
             d.cbStartZa->setCurrentIndex(2);
         },
            true, 18000, "5 sati"},
        {[](TfrmStart& d) {
             clickRadio(d.rbDelayStart);
             d.cbStartZa->setCurrentIndex(3);
         },
            true, 28800, "8 sati"},
        {[](TfrmStart& d) {
             clickRadio(d.rbDelayStart);
             // 17:00 is already the time shown, so setting it changes nothing and the click below
             // has to select rbStartU. From 16:59:30 that leaves 30 seconds.
             d.dtStartU->setTime(QTime(17, 0));
             clickRadio(d.rbStartU);
         },
            true, 30, "u 17:00"},
        {[](TfrmStart& d) {
             clickRadio(d.rbDelayStart);
             // No click on rbStartU here: the changed time selects it. With rbStartZa still
             // selected the result would be 3600 instead of 57630, the 16 hours and 30 seconds
             // from 16:59:30 to 09:00 the next day.
             d.dtStartU->setTime(QTime(9, 0));
         },
            true, 16 * 3600 + 30, "u 09:00, tomorrow"},
        {[](TfrmStart& d) {
             clickRadio(d.rbDelayStart);
             d.cbStartZa->setCurrentIndex(3);
             // The list stays at 8 hours, but the first group decides: with rbStartNow checked the
             // chosen delay is ignored and nothing is armed.
             clickRadio(d.rbStartNow);
         },
            false, 0, "back to odmah"},
    };
    for (const auto& c : cases) {
        // Separate from the fixture's dialog, so no row inherits the selections of the one before
        // it.
        TfrmStart fresh;
        fresh.show();
        c.choose(fresh);
        const TStartChoice choice = fresh.choice();

        WindowState state;
        const test::FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(16, 59, 30)));
        StartScheduler scheduler(state, clock);
        EXPECT_EQ(scheduler.armDelayedStart(choice), c.armed) << c.why;
        EXPECT_EQ(state.bStartDelay, c.armed) << c.why;
        EXPECT_EQ(state.StartDelaySecs, c.seconds) << c.why;
    }
}

} // namespace
} // namespace vz
