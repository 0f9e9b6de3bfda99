/*
 * Checks the settings dialog on its own, for layout, tab order, values and dragging, and then
 * together with the applier, for what an answer does to the state. The second group goes through
 * runWith, which opens the dialog, lets the test act on it, catches the answer and applies
 * accepted values. The outcome is read from the state, the database, the INI file and the
 * autostart entry. Several tests wait for a window to be exposed or active, so they need a
 * platform plugin that reports both.
 */
#include "SettingsFixture.h"

#include "app/RadioGroup.h"
#include "app/TfrmPodesavanja.h"
#include "app/WindowDragger.h"
#include "common/gui/Screenshot.h"
#include "config/Parameters.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace vz::test {
namespace {

TEST(TfrmPodesavanjaTest, ControlsAndTexts)
{
    TfrmPodesavanja dialog;

    EXPECT_EQ(dialog.size(), QSize(341, 361));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog.font().pointSize(), 8);
    EXPECT_EQ(dialog.lblHeading->text(), QStringLiteral("<b> Podešavanja      </b>"));
    EXPECT_EQ(dialog.lblUpdFile->text(), QStringLiteral("Lokacija za ažuriranje:"));
    EXPECT_EQ(dialog.lblUpdaterPath->text(), QStringLiteral("\"Zovarir\" putanja:"));
    EXPECT_EQ(dialog.lblListografPath->text(), QStringLiteral("\"Listograf\" putanja:"));
    for (QLineEdit* edit : {dialog.ebUpdFile, dialog.ebUpdaterPath, dialog.ebListografPath}) {
        EXPECT_EQ(edit->width(), 299) << edit->objectName().toStdString();
    }
    EXPECT_EQ(dialog.rgUporedjivanje->title(), QStringLiteral(" Upoređivanje prema "));
    // Asserted, not just expected, because the lines below dereference both buttons.
    ASSERT_EQ(dialog.rgUporedjivanje->count(), 2);
    EXPECT_EQ(dialog.rgUporedjivanje->button(0)->text(), QStringLiteral("verziji fajla"));
    EXPECT_EQ(dialog.rgUporedjivanje->button(1)->text(), QStringLiteral("datumu"));
    EXPECT_EQ(dialog.rbInternetVeza->title(), QStringLiteral(" Internet veza "));
    ASSERT_EQ(dialog.rbInternetVeza->count(), 2);
    EXPECT_EQ(dialog.rbInternetVeza->button(0)->text(), QStringLiteral("direktna veza"));
    EXPECT_EQ(dialog.rbInternetVeza->button(1)->text(), QStringLiteral("LAN"));
    // The two groups stand side by side, so they are compared by x, and the vertical checks below
    // use just one of them.
    EXPECT_LT(dialog.rgUporedjivanje->x(), dialog.rbInternetVeza->x());
    EXPECT_EQ(dialog.chkAutorun->text(), QStringLiteral("Pokreni „Vazazezaduz” prilikom startovanja op.sistema"));
    EXPECT_LE(dialog.chkAutorun->sizeHint().width(), dialog.chkAutorun->width()) << "text cut off";
    EXPECT_LE(dialog.chkAutorun->geometry().right(), dialog.advPanel2->width());
    EXPECT_EQ(dialog.btnOk->text(), QStringLiteral("U redu"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Odustajem"));
    // Top to bottom.
    EXPECT_LT(dialog.ebUpdFile->y(), dialog.ebUpdaterPath->y());
    EXPECT_LT(dialog.ebUpdaterPath->y(), dialog.ebListografPath->y());
    EXPECT_LT(dialog.ebListografPath->y(), dialog.rgUporedjivanje->y());
    EXPECT_LT(dialog.rgUporedjivanje->geometry().bottom(), dialog.chkAutorun->y());
    // y() is relative to a control's own parent, so both positions are mapped to the dialog before
    // they are compared.
    EXPECT_LT(dialog.chkAutorun->mapTo(&dialog, QPoint()).y(), dialog.btnOk->mapTo(&dialog, QPoint()).y());
}

TEST(TfrmPodesavanjaTest, KeyboardOrder)
{
    // Tab goes as the controls stand and stops at the selected item of each radio group.
    for (const auto& [checkType, method] : {std::pair {0, 1}, std::pair {1, 0}}) {
        TfrmPodesavanja dialog;
        SettingsDialogValues values;
        values.CheckType = checkType;
        values.CheckInternetMethod = method;
        dialog.fill(values);
        dialog.show();
        dialog.activateWindow();
        // Keyboard focus needs an active window; without one, focusWidget() may be null and the
        // key clicks would have no target.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.ebUpdFile->setFocus();
        // Nine entries with the first field at both ends, so eight Tabs must lead back to the
        // start. With the pair 1, 0 the two radio stops are the second comparison item and the
        // first connection item.
        const QList<QWidget*> expected {dialog.ebUpdFile, dialog.ebUpdaterPath, dialog.ebListografPath,
            dialog.rgUporedjivanje->button(checkType), dialog.rbInternetVeza->button(method), dialog.chkAutorun,
            dialog.btnOk, dialog.btnCancel, dialog.ebUpdFile};
        ASSERT_EQ(QApplication::focusWidget(), expected.first());
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), expected.at(i)) << "stop " << i << " with " << checkType;
        }
        // Focus already rests on the last entry, index 8, so the way back begins at 7, the Cancel
        // button. The index is signed, which lets the loop end after 0.
        for (qsizetype i = expected.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            EXPECT_EQ(QApplication::focusWidget(), expected.at(i)) << "back to " << i << " with " << checkType;
        }
    }
}

TEST(TfrmPodesavanjaTest, FillAndReadBack)
{
    // The two cases take opposite values for both radio groups and the check box, so a control
    // that ignored fill would fail in one of them. The second also covers empty texts.
    const QList<SettingsDialogValues> cases {
        {QStringLiteral("http://127.0.0.1/u.ini"), QStringLiteral("/a/Zovarir"), QStringLiteral("/a/Listograf"), 0, 1,
            true},
        {QString(), QString(), QString(), 1, 0, false},
    };
    for (const SettingsDialogValues& values : cases) {
        TfrmPodesavanja dialog;
        dialog.fill(values);
        const SettingsDialogValues back = dialog.values();
        EXPECT_EQ(back.updFile, values.updFile);
        EXPECT_EQ(back.UpdaterPath, values.UpdaterPath);
        EXPECT_EQ(back.ListografPath, values.ListografPath);
        EXPECT_EQ(back.CheckType, values.CheckType);
        EXPECT_EQ(back.CheckInternetMethod, values.CheckInternetMethod);
        EXPECT_EQ(back.Autorun, values.Autorun);
    }
}

TEST(TfrmPodesavanjaTest, DraggedByPanelLabelsAndStrips)
{
    TfrmPodesavanja dialog;
    for (QWidget* source : std::initializer_list<QWidget*> {dialog.advPanel2, dialog.frameTop, dialog.frameBottom,
             dialog.pnlButtons, dialog.lblHeading, dialog.lblUpdFile}) {
        EXPECT_TRUE(dialog.dragger()->isAttached(source)) << source->objectName().toStdString();
    }
    // A press in an edit field has to place the cursor and select text, so it must not start a
    // move of the window.
    EXPECT_FALSE(dialog.dragger()->isAttached(dialog.ebUpdFile));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mousePress(dialog.lblUpdFile, Qt::LeftButton, {}, QPoint(3, 3));
    // One press asks for exactly one move, counted by the dragger, so the test does not depend on
    // the window really moving.
    EXPECT_EQ(dialog.dragger()->moveRequests(), 1);
    QTest::mouseRelease(dialog.lblUpdFile, Qt::LeftButton, {}, QPoint(3, 3));
}

TEST(TfrmPodesavanjaTest, Screenshot)
{
    TfrmPodesavanja dialog;
    dialog.fill({QStringLiteral("http://127.0.0.1/upd/update.ini"), QStringLiteral("/opt/knt/Zovarir/Zovarir"),
        QStringLiteral("/opt/knt/Listograf/Listograf"), 0, 1, true});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPixmap shot = dialog.grab();
    // grab() returns device pixels. At a ratio of 2 the shot measures 682 by 722, and dividing
    // gives 341 by 361 again.
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(341, 361));
    EXPECT_TRUE(test::saveScreenshot(shot, QStringLiteral("vz-settings-dialog")));
}

// The settings button's steps: the dialog opened without waiting, answered by
// `act`, and what it answers applied as the window applies it.
class SettingsDialogRunTest : public SettingsFixture {
protected:
    // Returns true only when the dialog gave values and the applier accepted them. `act` has to
    // close the dialog through OK or Cancel before it returns; otherwise the answer is missing and
    // the wait for deletion runs out after five seconds.
    bool runWith(const std::function<void(TfrmPodesavanja&)>& act, const TfrmPodesavanja::Refusal& refusal = {})
    {
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // values (OK) or none (Cancel).
        std::optional<std::optional<SettingsDialogValues>> answer;
        TfrmPodesavanja::openFor(nullptr, SettingsDialogValues::fromState(state), refusal,
            [&answer](const std::optional<SettingsDialogValues>& values) { answer = values; });
        // The QPointer turns null when the dialog is deleted, which is what the wait further down
        // looks for. A plain pointer would dangle there.
        QPointer<TfrmPodesavanja> dialog = qobject_cast<TfrmPodesavanja*>(QApplication::activeModalWidget());
        EXPECT_NE(dialog, nullptr) << "the dialog is open and modal once openFor has returned";
        EXPECT_FALSE(answer.has_value()) << "openFor returned before an answer";
        // The expectation above does not stop the function, so this return keeps the null pointer
        // from being dereferenced.
        if (!dialog) {
            return false;
        }
        act(*dialog);
        EXPECT_TRUE(answer.has_value());
        // Deleted once closed, so nothing of it stays behind.
        EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.isNull(); }, 5000));
        // The checks run from left to right: without an answer, or after Cancel, apply is not
        // called and the state stays as it was.
        return answer && *answer && applier->apply(state, **answer);
    }

    // Each value differs from the fixture's state, for example comparison 0 becomes 1, connection
    // 1 becomes 0 and autorun turns on. A change that slipped through a Cancel would therefore be
    // visible.
    static void editEverything(TfrmPodesavanja& dialog)
    {
        dialog.ebUpdFile->setText(QStringLiteral("http://127.0.0.1/it's/novi.ini"));
        dialog.ebUpdaterPath->setText(QStringLiteral("/x/Zovarir"));
        dialog.ebListografPath->setText(QStringLiteral("/x/Listograf"));
        dialog.rgUporedjivanje->button(1)->click();
        dialog.rbInternetVeza->button(0)->click();
        dialog.chkAutorun->setChecked(true);
    }
};

TEST_F(SettingsDialogRunTest, ShowsTheFieldsOfTheMainWindow)
{
    SettingsDialogValues shown;
    runWith([&shown](TfrmPodesavanja& dialog) {
        // Read before Cancel is clicked, since the dialog is gone once runWith returns. The result
        // of runWith is false here and not needed.
        shown = dialog.values();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(test::saveScreenshot(dialog, QStringLiteral("vz-settings-dialog-opened")));
        dialog.btnCancel->click();
    });
    EXPECT_EQ(shown.updFile, StoredLocation);
    EXPECT_EQ(shown.UpdaterPath, state.UpdaterPath);
    EXPECT_EQ(shown.ListografPath, state.ListografPath);
    EXPECT_EQ(shown.CheckType, 0);
    EXPECT_EQ(shown.CheckInternetMethod, 1);
    EXPECT_FALSE(shown.Autorun);
}

TEST_F(SettingsDialogRunTest, CancelChangesNothing)
{
    const SettingsDialogValues before = SettingsDialogValues::fromState(state);

    const bool applied = runWith([](TfrmPodesavanja& dialog) {
        editEverything(dialog);
        dialog.btnCancel->click();
    });

    EXPECT_FALSE(applied);
    EXPECT_EQ(state.UpdFileLocation, before.updFile);
    EXPECT_EQ(state.UpdaterPath, before.UpdaterPath);
    EXPECT_EQ(state.ListografPath, before.ListografPath);
    EXPECT_EQ(state.CheckType, before.CheckType);
    EXPECT_EQ(state.CheckInternetMethod, before.CheckInternetMethod);
    EXPECT_EQ(state.Autorun, before.Autorun);
    EXPECT_EQ(storedLocation(), StoredLocation);
    EXPECT_FALSE(autostart->exists());
    // The fixture writes nothing to the INI file, so the mere presence of a key would betray a
    // write.
    EXPECT_FALSE(iniHasValue(SettingName::Autorun));
    EXPECT_FALSE(iniHasValue(SettingName::CheckNetMethod));
}

TEST_F(SettingsDialogRunTest, OkAppliesEverything)
{
    const bool applied = runWith([](TfrmPodesavanja& dialog) {
        editEverything(dialog);
        dialog.btnOk->click();
    });

    EXPECT_TRUE(applied);
    EXPECT_EQ(state.UpdFileLocation, QStringLiteral("http://127.0.0.1/it's/novi.ini"));
    // The apostrophe in the location must reach the database unchanged from the edit field.
    EXPECT_EQ(storedLocation(), QStringLiteral("http://127.0.0.1/it's/novi.ini"));
    EXPECT_EQ(state.UpdaterPath, QStringLiteral("/x/Zovarir"));
    EXPECT_EQ(state.ListografPath, QStringLiteral("/x/Listograf"));
    EXPECT_EQ(state.CheckType, 1);
    EXPECT_EQ(state.CheckInternetMethod, 0);
    EXPECT_TRUE(state.Autorun);
    EXPECT_TRUE(autostart->exists());
    EXPECT_EQ(iniValue(SettingName::Autorun), 1);
    EXPECT_EQ(iniValue(SettingName::CheckNetMethod), 0);
}

// An OK that cannot be taken yet (a run began meanwhile) leaves the dialog
// open with every edit and says why, by Enter as by the button; once it can
// be taken, the same edits are applied.
TEST_F(SettingsDialogRunTest, ARefusedOkKeepsTheDialogOpenWithTheEdits)
{
    const QString why = QStringLiteral("Ažuriranje je u toku: izmene nisu sačuvane, ali su zadržane. Pritisnite "
                                       "„U redu” kada se završi.");
    // The callback given to runWith returns this text each time it is asked. While it is not
    // empty, OK is refused; clearing it later lets the next OK through.
    QString refusal = why;
    const SettingsDialogValues before = SettingsDialogValues::fromState(state);
    const bool applied = runWith(
        [&](TfrmPodesavanja& dialog) {
            editEverything(dialog);
            // isVisibleTo tells whether the label would be shown along with the dialog, so the
            // check holds even if the dialog itself is not visible yet.
            EXPECT_FALSE(dialog.lblRefusal->isVisibleTo(&dialog));
            dialog.show();
            dialog.activateWindow();
            // A failed ASSERT leaves this lambda alone. runWith then goes on and reports the
            // missing answer as well.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            // Both ways of saying OK are tried, the button and Enter in an edit field, and each
            // must leave the dialog as it was. The list type is spelled out because two lambdas
            // have no common type to deduce.
            for (const auto& press : std::initializer_list<std::function<void()>> {[&dialog] { dialog.btnOk->click(); },
                     [&dialog] { QTest::keyClick(dialog.ebUpdaterPath, Qt::Key_Return); }}) {
                press();
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_TRUE(dialog.lblRefusal->isVisibleTo(&dialog));
                EXPECT_EQ(dialog.lblRefusal->text(), why);
                // Compares the height the wrapped text needs at the label's width with the height
                // it has, so a message that is cut off fails.
                EXPECT_LE(dialog.lblRefusal->heightForWidth(dialog.lblRefusal->width()), dialog.lblRefusal->height());
                EXPECT_EQ(dialog.ebUpdaterPath->text(), QStringLiteral("/x/Zovarir"));
                EXPECT_EQ(dialog.rgUporedjivanje->itemIndex(), 1);
                EXPECT_EQ(state.UpdaterPath, before.UpdaterPath) << "nothing applied yet";
            }
            EXPECT_TRUE(test::saveScreenshot(dialog, QStringLiteral("vz-settings-dialog-refused")));
            // Must come before the key press below, which is the third OK and the first to be
            // accepted.
            refusal.clear();
            // This closes the dialog, so nothing may use it afterwards in this lambda.
            QTest::keyClick(dialog.ebUpdaterPath, Qt::Key_Return);
        },
        [&refusal] { return refusal; });

    EXPECT_TRUE(applied);
    // The fields were filled once, before the two refusals, so these values prove that the edits
    // outlived both.
    EXPECT_EQ(state.UpdaterPath, QStringLiteral("/x/Zovarir"));
    EXPECT_EQ(state.UpdFileLocation, QStringLiteral("http://127.0.0.1/it's/novi.ini"));
    EXPECT_EQ(storedLocation(), QStringLiteral("http://127.0.0.1/it's/novi.ini"));
    EXPECT_EQ(state.CheckType, 1);
    EXPECT_TRUE(autostart->exists());
}

// Numbers outside the items (a "-c 2" on the command line, a stored
// CheckNetMethod=2) show as the item the program acts on: it compares by
// version and connects directly only for 0. OK without a change then writes
// that item back, never "no selection".
TEST_F(SettingsDialogRunTest, EveryNumberShowsAnItemAndOkWritesAValidOne)
{
    struct Case {
        const char* name;
        qint32 checkType;
        qint32 method;
        qint32 shownType;
        qint32 shownMethod;
    };
    // Numbers other than 0 end up at item 1, whether too large or negative: 2, 7 and -2 all show
    // comparison item 1, and the pair 7, 9 shows as 1, 1. The last two cases confirm that valid
    // numbers pass through unchanged.
    const QList<Case> cases {
        {"-c 2", 2, 1, 1, 1},
        {"CheckNetMethod=2", 0, 2, 0, 1},
        {"-c 7, CheckNetMethod=9", 7, 9, 1, 1},
        {"negative", -2, -1, 1, 1},
        {"in range", 1, 0, 1, 0},
        {"defaults", 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both numbers are set anew in each turn, because the apply of the previous turn left its
        // own in the state: after "-c 2" CheckType is 1.
        state.CheckType = c.checkType;
        state.CheckInternetMethod = c.method;
        SettingsDialogValues shown;
        const bool applied = runWith([&shown](TfrmPodesavanja& dialog) {
            shown = dialog.values();
            dialog.btnOk->click();
        });
        // Without an applied answer the comparisons below would say nothing, so the test ends
        // here.
        ASSERT_TRUE(applied);
        EXPECT_EQ(shown.CheckType, c.shownType);
        EXPECT_EQ(shown.CheckInternetMethod, c.shownMethod);
        // The state must now hold the shown item and not the number that was put in, so a 7 has
        // become 1.
        EXPECT_EQ(state.CheckType, c.shownType);
        EXPECT_EQ(state.CheckInternetMethod, c.shownMethod);
        // The INI file gets the corrected number too: a method of 9 is stored as 1.
        EXPECT_EQ(iniValue(SettingName::CheckNetMethod), c.shownMethod);
    }
}

} // namespace
} // namespace vz::test
