/*
 * Checks the look and behaviour of the main window and of the pieces around it: balloon hints,
 * progress circle, splash, message boxes and task dialog. The TEST_F cases get a fresh window from
 * start() and reach its controls through controlsOf(); the plain TEST cases build their object
 * themselves. Made-up mouse, help and leave events stand in for the user, and tests that need a
 * window on screen show it and wait until it is exposed. Many cases run through a table of inputs
 * and expected results and name the failing row in the message.
 */
#include "MainWindowFixture.h"
#include "common/gui/MainWindowControls.h"

#include "app/BalloonHints.h"
#include "app/CircularProgress.h"
#include "app/QtMessageBoxes.h"
#include "app/RunLogGrid.h"
#include "app/TaskDialog.h"
#include "app/TfrmSplash.h"
#include "app/WindowDragger.h"
#include "logging/RunLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <vector>

namespace vz {
namespace {

using test::MainWindowFixture;
using test::saveScreenshot;

// Top left of a control in the window's client area.
QPoint inWindow(const QWidget* w)
{
    // Controls sit in different parents, so their own x and y cannot be compared; mapping to the
    // window gives one common origin.
    return w->mapTo(w->window(), QPoint(0, 0));
}

// Delivers one mouse event at once, with full control over the pressed and the held buttons. The
// global position is worked out from where the target is now, so it shifts along when the window
// has been moved in between.
void sendMouse(
    QWidget* target, QEvent::Type type, const QPoint& local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // For a move the button is NoButton and the held ones are in buttons; for a release it is the
    // other way round, with the released button no longer among the held.
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

class MainWindowTest : public MainWindowFixture { };

TEST_F(MainWindowTest, WindowIsFramelessWithTheGivenSizeTitleAndFont)
{
    TfrmVazaZezaduz& w = start({});
    EXPECT_EQ(w.size(), QSize(701, 570));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("VazaZezaduz"));
    EXPECT_EQ(w.font().pointSize(), 8);
    // Tahoma is not installed on every desktop. Without it the window must fall back to the
    // system's general font, still at 8 points.
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
        EXPECT_EQ(w.font().family(), QStringLiteral("Tahoma"));
    } else {
        EXPECT_EQ(w.font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    }
}

// Every control of the pages wears the window's font, as the frame's do, and
// none is drawn through a style sheet: a sheet on the window put all of them
// through the style sheet machinery at every start and paint, and left the
// pages in the desktop's default font.
TEST_F(MainWindowTest, PageControlsWearTheWindowFontWithoutAStyleSheet)
{
    TfrmVazaZezaduz& w = start({});
    const auto& ui = controlsOf(w);
    EXPECT_TRUE(w.styleSheet().isEmpty());
    // A sample from all parts of the window: the three pages, the side panel and the frame.
    const QWidget* plain[] = {ui.lblNapomena, ui.cbShutDown, ui.btnStart, ui.lvStanje, ui.lvUpdProgData,
        ui.lblDownloadFigures, ui.asgLog, ui.btnKopirajIzvestaj, ui.Memo1, ui.btnIzlaz, ui.lblAction1, ui.lblInternet};
    for (const QWidget* control : plain) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(control->font().pointSize(), 8);
        EXPECT_EQ(control->font().family(), w.font().family());
        // Qt wraps a widget's style in this class when a style sheet applies to it. The class is
        // private to Qt, so it can be told only by its name.
        EXPECT_STRNE(control->style()->metaObject()->className(), "QStyleSheetStyle");
    }
    // Headings differ in size and weight but must keep the family, so a label given a font built
    // from scratch would be caught here.
    const struct {
        const QWidget* label;
        int pointSize;
    } bold[] = {{ui.lblTitle, 13}, {ui.lblStartHeading, 11}, {ui.lblDownloadHeading, 11}, {ui.lblLog, 11},
        {ui.lblStartError, 8}, {ui.lblProveraError, 8}};
    for (const auto& b : bold) {
        SCOPED_TRACE(b.label->objectName().toStdString());
        EXPECT_EQ(b.label->font().pointSize(), b.pointSize);
        EXPECT_TRUE(b.label->font().bold());
        EXPECT_EQ(b.label->font().family(), w.font().family());
    }
    // These two texts stand on the coloured bands, where the palette's usual dark text is replaced
    // by white.
    EXPECT_EQ(ui.lblTitle->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(ui.lblAction1->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(MainWindowTest, FrameTitleBandAndPanelsHaveTheirPlaces)
{
    TfrmVazaZezaduz& w = start({});
    struct Case {
        const QWidget* widget;
        QRect geometry;
    };
    // The places fit together and have to be changed together: the frame is 5 wide, so the right
    // strip starts at 701 - 5 = 696 and the bottom one at 570 - 5 = 565. The title ends at 5 + 45
    // = 50, where the left panel begins, and that panel and the Internet band in it both end at
    // 565.
    const Case cases[] = {
        {controlsOf(w).shaderTop, {0, 0, 701, 5}},
        {controlsOf(w).shaderBottom, {0, 565, 701, 5}},
        {controlsOf(w).shaderLeft, {0, 0, 5, 570}},
        {controlsOf(w).shaderRight, {696, 0, 5, 570}},
        {controlsOf(w).pnlTitle, {5, 5, 691, 45}},
        {controlsOf(w).pnlLeft, {5, 50, 195, 515}},
        {controlsOf(w).pnlInternet, {5, 512, 195, 53}},
        {controlsOf(w).Image2, {674, 55, 16, 16}},
        {controlsOf(w).btnPodesavanja, {210, 523, 32, 32}},
    };
    for (const Case& c : cases) {
        // The size comes from the widget and the corner from the window, because geometry() would
        // be relative to the parent.
        EXPECT_EQ(QRect(inWindow(c.widget), c.widget->size()), c.geometry) << c.widget->objectName().toStdString();
    }
    EXPECT_EQ(controlsOf(w).lblTitle->text(), QStringLiteral("Automatsko ažuriranje poslovnog sistema"));
    EXPECT_EQ(controlsOf(w).lblAkcije->text(), QStringLiteral("<b>« Akcije       </b>"));
    EXPECT_EQ(controlsOf(w).lblInternet->text(), QStringLiteral("Internet konekcija"));
    EXPECT_EQ(controlsOf(w).indInternetStatus->text(), QStringLiteral("Ne radi"));
    EXPECT_EQ(controlsOf(w).btnIzlaz->text(), QStringLiteral("Izlaz"));
    // "Izlaz" at the bottom right, inside the frame.
    const QRect izlaz(inWindow(controlsOf(w).btnIzlaz), controlsOf(w).btnIzlaz->size());
    // Bounds, not exact numbers, since the button's place may vary a little. QRect::right() is the
    // last pixel inside, so below 696 means clear of the right strip.
    EXPECT_GT(izlaz.right(), 600);
    EXPECT_LT(izlaz.right(), 696);
    EXPECT_GT(izlaz.top(), 500);
    EXPECT_LT(izlaz.bottom(), 565);
    EXPECT_EQ(controlsOf(w).Image2->toolTip(), QStringLiteral("Minimizuj|Program će nastaviti sa radom u pozadini.|0"));
    EXPECT_EQ(controlsOf(w).btnPodesavanja->toolTip(), QStringLiteral("Podešavanja|Opcije vezane za rad programa|0"));
    // isVisibleTo() asks whether the control would show if the window did, which works although
    // this test never shows the window.
    EXPECT_FALSE(controlsOf(w).btnPodesavanja->isVisibleTo(&w));
}

TEST_F(MainWindowTest, StageLabelsStand34PixelsApartAndThePointerFollowsTheStage)
{
    TfrmVazaZezaduz& w = start({});
    const QString captions[] = {QStringLiteral("Provera sistema"), QStringLiteral("Preuzimanje novih verzija"),
        QStringLiteral("Ažuriranje baza"), QStringLiteral("Ažuriranje izveštaja"), QStringLiteral("Kraj")};
    // Stages count from 1, the captions from 0, hence the stage - 1 in both lines below.
    for (int stage = 1; stage <= 5; ++stage) {
        const QLabel* l = w.actionLabel(stage);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text(), captions[stage - 1]);
        // The rows start at 103 and are 34 apart, so the fifth is expected at 103 + 4 * 34 = 239.
        EXPECT_EQ(inWindow(l).y(), 103 + (stage - 1) * 34) << stage;
        EXPECT_EQ(l->objectName(), QStringLiteral("lblAction%1").arg(stage));
    }
    EXPECT_EQ(controlsOf(w).lblActionPointer->text(), QStringLiteral("<B>»</B>"));
    EXPECT_EQ(controlsOf(w).lblActionPointer->y(), controlsOf(w).lblAction1->y()) << "at the first stage at start";
    EXPECT_LT(controlsOf(w).lblActionPointer->geometry().right(), controlsOf(w).lblAction1->x()) << "left of the label";

    struct Step {
        int stage;
        const QLabel* expected;
    };
    // 0 and 6 lie outside the five stages and must leave the pointer where it was, which is why
    // both rows expect the fifth label that was set just before them.
    const Step steps[] = {{3, controlsOf(w).lblAction3}, {5, controlsOf(w).lblAction5}, {0, controlsOf(w).lblAction5},
        {6, controlsOf(w).lblAction5}, {2, controlsOf(w).lblAction2}, {1, controlsOf(w).lblAction1}};
    for (const Step& s : steps) {
        w.setActionPointer(s.stage);
        EXPECT_EQ(controlsOf(w).lblActionPointer->y(), s.expected->y()) << "stage " << s.stage;
    }
    // Out-of-range stages give a null label instead of a neighbour's; callers have to be ready for
    // that.
    EXPECT_EQ(w.actionLabel(0), nullptr);
    EXPECT_EQ(w.actionLabel(6), nullptr);
}

TEST_F(MainWindowTest, StartPageHoldsItsControlsWithTheHiddenOnesHidden)
{
    TfrmVazaZezaduz& w = start({});
    EXPECT_EQ(controlsOf(w).PageCtrl->count(), 3);
    EXPECT_EQ(controlsOf(w).PageCtrl->widget(0), controlsOf(w).tabStart);
    EXPECT_EQ(controlsOf(w).PageCtrl->widget(1), controlsOf(w).tabDownload);
    EXPECT_EQ(controlsOf(w).PageCtrl->widget(2), controlsOf(w).tabEnd);
    EXPECT_EQ(controlsOf(w).lblStartHeading->text(), QStringLiteral("Procedura automatskog ažuriranja programa"));
    EXPECT_EQ(controlsOf(w).lblNapomena->text(),
        QStringLiteral("<b>Napomena:</b> Pre započinjanja akcije ažuriranja potrebno je da svi korisnici "
                       "zatvore sve programe poslovnog sistema <I>(Merkantor, Kelvara, ...). </I>Nakon toga "
                       "kliknite na dugme \"Start\"."));
    EXPECT_EQ(controlsOf(w).btnStart->text(), QStringLiteral("Start"));
    // The window comes up with the button disabled, so nothing can be started straight from here.
    EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
    EXPECT_EQ(controlsOf(w).cbShutDown->text(), QStringLiteral("Isključi računar nakon ažuriranja"));
    EXPECT_FALSE(controlsOf(w).cbShutDown->isChecked());
    EXPECT_EQ(controlsOf(w).HTMLabel2->text(), QStringLiteral("Početak ažuriranja za:"));
    EXPECT_EQ(controlsOf(w).HTMLabel3->text(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(controlsOf(w).btnStart->isVisibleTo(controlsOf(w).tabStart));
    EXPECT_TRUE(controlsOf(w).cbShutDown->isVisibleTo(controlsOf(w).tabStart));
    // The casts give the list a single element type; the controls are of different classes, and
    // the braces could not be deduced otherwise.
    for (const QWidget* hidden :
        {static_cast<const QWidget*>(controlsOf(w).imgStop1), static_cast<const QWidget*>(controlsOf(w).lblStartError),
            static_cast<const QWidget*>(controlsOf(w).HTMLabel2), static_cast<const QWidget*>(controlsOf(w).HTMLabel3),
            static_cast<const QWidget*>(controlsOf(w).imgInfo)}) {
        EXPECT_FALSE(hidden->isVisibleTo(controlsOf(w).tabStart)) << hidden->objectName().toStdString();
    }
}

// An error text is read from its first line: a long one grows into the free rows above it, never over another
// control, and what still does not fit is whole in the tooltip.
TEST_F(MainWindowTest, ErrorTextsGrowIntoTheFreeRowsAndKeepTheirFirstLine)
{
    const QString shortText = QStringLiteral("Internet konekcija nije aktivna!");
    const QString trustText = QStringLiteral(
        "Greška u obradi podataka za ažuriranje. Opis ažuriranja je potpisan ključem koji nije na važećoj listi "
        "ključeva (f913a1607afbf71e; lista verzije 2): ključ je opozvan ili nikada nije bio na listi.");
    // Six times the long text, more than the free rows of the pages can take, so the cut-off case
    // is certain to come up.
    const QString endless = trustText.repeated(6);
    TfrmVazaZezaduz& w = start({});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const MainWindowWidgets& ui = controlsOf(w);
    // Taken before any error is shown: a short text must leave the label in exactly this place.
    const QRect shortStart = ui.lblStartError->geometry();

    // One situation in which an error can appear. show and hide bring it about and undo it again,
    // so the cases can follow one another in the same window; above and below are the neighbours
    // the label may grow up to.
    struct Case {
        const char* page;
        QLabel* label;
        QLabel* icon;
        std::function<void(const QString&)> show;
        std::function<void()> hide;
        QWidget* above; // the control the text may not cover
        QWidget* below;
    };
    // The start and the download page each come twice, once with free rows above the label and
    // once with an extra line in them that shortens the room.
    const std::vector<Case> cases {
        {"start", ui.lblStartError, ui.imgStop1, [&](const QString& t) { w.showStartError(true, t); },
            [&] { w.showStartError(false, QString()); }, ui.cbShutDown, ui.lblCheckState},
        {"start with countdown", ui.lblStartError, ui.imgStop1,
            [&](const QString& t) {
                // The countdown's caption takes a row above the error, so it has to be up before
                // the error text is laid out.
                ui.HTMLabel2->show();
                w.showStartError(true, t);
            },
            [&] {
                w.showStartError(false, QString());
                // Undone here, or the countdown would still take its row in what follows.
                ui.HTMLabel2->hide();
            },
            ui.HTMLabel2, ui.lblCheckState},
        {"download", ui.lblProveraError, ui.imgStop2, [&](const QString& t) { w.showDownloadError(true, t); },
            [&] { w.showDownloadError(false, QString()); }, ui.lvUpdProgData, nullptr},
        {"download with figures", ui.lblProveraError, ui.imgStop2,
            [&](const QString& t) {
                // The figures have to be set first for the same reason: the room for the error
                // ends at the lowest line in use.
                ui.lblDownloadFigures->setText(QStringLiteral("12,0 od 48,5 MB · 1,2 MB/s · još 30 s"));
                w.showDownloadError(true, t);
            },
            [&] {
                w.showDownloadError(false, QString());
                ui.lblDownloadFigures->clear();
            },
            ui.lblDownloadFigures, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        c.show(shortText);
        EXPECT_TRUE(c.label->alignment() & Qt::AlignTop);
        // heightForWidth() is the height the wrapped text needs at this width; not more than the
        // label's height means that nothing is cut off.
        EXPECT_LE(c.label->heightForWidth(c.label->width()), c.label->height());
        // A tooltip is set only when something had to be cut, so a text that fits must not have
        // one.
        EXPECT_TRUE(c.label->toolTip().isEmpty());
        if (c.label == ui.lblStartError) {
            EXPECT_EQ(c.label->geometry(), shortStart);
        }

        c.show(trustText);
        EXPECT_EQ(c.label->text(), trustText);
        // The plain start page has room for the whole text, and this is required of it. The other
        // situations may cut it, but then the tooltip has to hold all of it.
        if (c.label == ui.lblStartError && c.above == ui.cbShutDown) {
            EXPECT_LE(c.label->heightForWidth(c.label->width()), c.label->height()) << "the whole text is shown";
            EXPECT_TRUE(c.label->toolTip().isEmpty());
        } else if (c.label->heightForWidth(c.label->width()) > c.label->height()) {
            EXPECT_EQ(c.label->toolTip(), trustText);
        }
        // Both numbers are relative to the parent, so this holds good between controls with the
        // same parent. QRect::bottom() is the last row of the upper control, hence strictly
        // greater.
        EXPECT_GT(c.label->y(), c.above->geometry().bottom());
        if (c.below != nullptr) {
            EXPECT_LT(c.label->geometry().bottom(), c.below->y());
        }
        // The label's top moves up as the text grows, so the icon has to be moved with it; the 4
        // pixels are the fixed distance between their tops.
        EXPECT_EQ(c.icon->y() - c.label->y(), 4) << "the stop sign stays beside the first line";

        c.show(endless);
        // Even a text with no end in sight must stop below the control above it.
        EXPECT_GT(c.label->y(), c.above->geometry().bottom());
        EXPECT_EQ(c.label->toolTip(), endless);
        // A screen reader gets the whole text as well, not just the part that fits.
        EXPECT_EQ(c.label->accessibleDescription(), endless);

        c.hide();
        EXPECT_FALSE(c.label->isVisibleTo(&w));
        EXPECT_FALSE(c.icon->isVisibleTo(&w));
        // Hiding also clears the tooltip, so an old error cannot come up later with a short one.
        EXPECT_TRUE(c.label->toolTip().isEmpty());
    }
    // Shown once more for the picture, because every case above ended by hiding its error.
    w.showStartError(true, trustText);
    EXPECT_TRUE(saveScreenshot(w, QStringLiteral("vz-ui-start-long-error")));
}

TEST_F(MainWindowTest, DownloadPageListHasTheThreeColumns)
{
    TfrmVazaZezaduz& w = start({});
    EXPECT_EQ(controlsOf(w).lblDownloadHeading->text(), QStringLiteral("Nove verzije programa dostupne za ažuriranje"));
    const QTreeWidgetItem* header = controlsOf(w).lvUpdProgData->headerItem();
    struct Column {
        QString title;
        int width;
        Qt::Alignment alignment;
    };
    // The widths add up to 145 + 90 + 148 = 383 pixels.
    const Column columns[] = {{QStringLiteral("Fajl"), 145, Qt::AlignLeft},
        {QStringLiteral("Verzija"), 90, Qt::AlignCenter}, {QStringLiteral("Status"), 148, Qt::AlignCenter}};
    // An assertion, because the loop below reads three columns.
    ASSERT_EQ(controlsOf(w).lvUpdProgData->columnCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(header->text(i), columns[i].title);
        EXPECT_EQ(controlsOf(w).lvUpdProgData->columnWidth(i), columns[i].width);
        if (columns[i].alignment == Qt::AlignCenter) {
            EXPECT_EQ(header->textAlignment(i), Qt::AlignCenter) << i;
        }
    }
    // The returned item is the row just added, so the cells can be checked without searching the
    // list.
    QTreeWidgetItem* row = w.addUpdateListRow(QStringLiteral("Merkantor"), QStringLiteral("5.1.0.7"), QString());
    EXPECT_EQ(controlsOf(w).lvUpdProgData->topLevelItemCount(), 1);
    EXPECT_EQ(row->text(0), QStringLiteral("Merkantor"));
    EXPECT_EQ(row->text(1), QStringLiteral("5.1.0.7"));
    // The alignment belongs to the item and not to the column: every new row needs its own, and
    // the header's does not carry over.
    EXPECT_EQ(row->textAlignment(1), Qt::AlignCenter);
    EXPECT_EQ(row->textAlignment(2), Qt::AlignCenter);
    // Stop sign, error text and progress circle exist from the start and are merely hidden until a
    // run needs them.
    EXPECT_FALSE(controlsOf(w).imgStop2->isVisibleTo(controlsOf(w).tabDownload));
    EXPECT_FALSE(controlsOf(w).lblProveraError->isVisibleTo(controlsOf(w).tabDownload));
    EXPECT_FALSE(controlsOf(w).AdvCircularProgress1->isVisibleTo(controlsOf(w).tabDownload));
}

TEST_F(MainWindowTest, EndPageHoldsTheThreeLogPagesAndTheirButtons)
{
    TfrmVazaZezaduz& w = start({});
    ASSERT_EQ(controlsOf(w).PageLog->count(), 3);
    EXPECT_EQ(controlsOf(w).PageLog->currentIndex(), 0);
    struct Page {
        QWidget* page;
        QLabel* title;
        QString caption;
        QToolButton* previous;
        QToolButton* next;
        bool buttonsShown;
    };
    // Each log page has a pair of arrow buttons of its own. Those of the first page start hidden,
    // so the other two logs cannot be reached from it until navigation is switched on.
    const Page pages[] = {
        {controlsOf(w).tabLog, controlsOf(w).lblLog, QStringLiteral("Izveštaj"), controlsOf(w).AdvToolButton1,
            controlsOf(w).AdvToolButton2, false},
        {controlsOf(w).tabUpdater, controlsOf(w).lblUpdaterLog, QStringLiteral("\"Zovarir\" izveštaj"),
            controlsOf(w).AdvToolButton3, controlsOf(w).AdvToolButton4, true},
        {controlsOf(w).tabListografLog, controlsOf(w).lblListografLog, QStringLiteral("\"Listograf\" izveštaj"),
            controlsOf(w).AdvToolButton5, controlsOf(w).AdvToolButton6, true},
    };
    for (int i = 0; i < 3; ++i) {
        const Page& p = pages[i];
        EXPECT_EQ(controlsOf(w).PageLog->widget(i), p.page);
        EXPECT_EQ(p.title->text(), p.caption);
        EXPECT_EQ(p.previous->text(), QStringLiteral("<"));
        EXPECT_EQ(p.next->text(), QStringLiteral(">"));
        // Asked relative to the page, because a stacked widget hides the pages that are not in
        // front and plain visibility would be false for their buttons too.
        EXPECT_EQ(p.previous->isVisibleTo(p.page), p.buttonsShown) << i;
        EXPECT_EQ(p.next->isVisibleTo(p.page), p.buttonsShown) << i;
        // At the top right of the page.
        EXPECT_LT(p.next->y(), 10);
        // Within 80 pixels of the right edge, which leaves room for the two small buttons side by
        // side.
        EXPECT_GT(p.previous->x(), controlsOf(w).PageLog->width() - 80);
    }
    EXPECT_TRUE(controlsOf(w).asgLog->isVisibleTo(controlsOf(w).tabLog));
    EXPECT_EQ(controlsOf(w).Label1->text(), QStringLiteral("< Nema podataka za prikaz >"));
    // The "no data" text lies over the updater's page and must stay hidden until a log turns out
    // to be missing or empty.
    EXPECT_FALSE(controlsOf(w).Label1->isVisibleTo(controlsOf(w).tabUpdater));
    EXPECT_TRUE(controlsOf(w).Memo1->isReadOnly());
    EXPECT_EQ(controlsOf(w).Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(controlsOf(w).Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(MainWindowTest, LogPageButtonsStepWithoutWrappingAround)
{
    TfrmVazaZezaduz& w = start({});
    struct Step {
        QToolButton* button;
        int expected;
    };
    // The rows build on each other, as the page reached by one is where the next begins: 0, 1, 2,
    // 2, 1, 0. The button clicked belongs to the page in front at that moment.
    const Step steps[] = {
        {controlsOf(w).AdvToolButton1, 0}, // "<" on the first page: nothing
        {controlsOf(w).AdvToolButton2, 1},
        {controlsOf(w).AdvToolButton4, 2},
        {controlsOf(w).AdvToolButton6, 2}, // ">" on the last page: nothing
        {controlsOf(w).AdvToolButton5, 1},
        {controlsOf(w).AdvToolButton3, 0},
    };
    for (const Step& s : steps) {
        // click() works on a hidden button too, as long as it is enabled, so the first page's
        // arrows need not be shown for this.
        s.button->click();
        EXPECT_EQ(controlsOf(w).PageLog->currentIndex(), s.expected) << s.button->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, MinimizeImageIsShownOnlyWithTheFirstPage)
{
    TfrmVazaZezaduz& w = start({});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(controlsOf(w).Image2->isVisible());
    // The first page is left and entered twice, so the image has to come back and not just
    // disappear.
    const std::pair<int, bool> steps[] = {{1, false}, {2, false}, {0, true}, {2, false}, {0, true}};
    for (const auto& [page, shown] : steps) {
        // Switched on the stack itself: the image has to follow the page change, whoever causes
        // it.
        controlsOf(w).PageCtrl->setCurrentIndex(page);
        EXPECT_EQ(controlsOf(w).Image2->isVisible(), shown) << "page " << page;
    }
}

TEST_F(MainWindowTest, WindowIsCentredWhenFirstShown)
{
    TfrmVazaZezaduz& w = start({});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect screen = w.screen()->availableGeometry();
    // Two pixels are allowed because QRect::center() rounds, and an odd width such as 701 cannot
    // be centred exactly on an even screen.
    EXPECT_LE((w.geometry().center() - screen.center()).manhattanLength(), 2)
        << w.geometry().x() << "," << w.geometry().y();
    // Later shows keep the place the user dragged it to.
    w.move(w.pos() + QPoint(17, 9));
    // Read back instead of computed, so the comparison below rests on the place the window really
    // got.
    const QPoint moved = w.pos();
    w.hide();
    // The centring belongs to the first show alone; done again here, it would undo the 17 and 9
    // pixels.
    w.show();
    EXPECT_EQ(w.pos(), moved);
}

TEST_F(MainWindowTest, PressOnPanelsAndBandsStartsAMoveButNotOnControls)
{
    TfrmVazaZezaduz& w = start({});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // One place to press: the page that must be in front, the widget that gets the press, the
    // point within it, and whether the window should start to move.
    struct Case {
        const char* what;
        int page;
        QWidget* target;
        QPoint at;
        bool moves;
    };
    // Labels and panels pass the press on to the dragger, real controls keep it for themselves.
    // For the lists the target is the viewport, because that is the widget which receives the
    // mouse in a scroll area.
    const Case cases[] = {
        {"free area of the start page", 0, controlsOf(w).tabStart, {400, 400}, true},
        {"free area of the download page", 1, controlsOf(w).tabDownload, {300, 420}, true},
        {"free area of a log page, through the end page", 2, controlsOf(w).tabLog, {2, 420}, true},
        {"title band", 0, controlsOf(w).lblTitle, {300, 20}, true},
        {"top frame strip", 0, controlsOf(w).shaderTop, {100, 2}, true},
        {"bottom frame strip", 0, controlsOf(w).shaderBottom, {100, 2}, true},
        {"Internet band", 0, controlsOf(w).pnlInternet, {5, 45}, true},
        {"Internet band text", 0, controlsOf(w).lblInternet, {5, 5}, true},
        {"Internet indicator", 0, controlsOf(w).indInternetStatus, {5, 5}, true},
        {"action heading", 0, controlsOf(w).lblAkcije, {5, 5}, true},
        {"stage label, through its panel", 0, controlsOf(w).lblAction2, {5, 5}, true},
        {"header strip of the pages", 0, controlsOf(w).AdvShape2, {100, 10}, true},
        {"page heading, through its page", 0, controlsOf(w).lblStartHeading, {5, 5}, true},
        {"exit button", 0, controlsOf(w).btnIzlaz, {10, 10}, false},
        {"minimize image", 0, controlsOf(w).Image2, {8, 8}, false},
        {"shutdown check box", 0, controlsOf(w).cbShutDown, {5, 5}, false},
        {"update list", 1, controlsOf(w).lvUpdProgData->viewport(), {20, 20}, false},
        {"update list header", 1, controlsOf(w).lvUpdProgData->header()->viewport(), {20, 5}, false},
        {"run log grid", 2, controlsOf(w).asgLog->viewport(), {20, 20}, false},
        {"log page button", 2, controlsOf(w).AdvToolButton3, {5, 5}, false},
    };
    for (const Case& c : cases) {
        controlsOf(w).PageCtrl->setCurrentIndex(c.page);
        if (c.page == 2) {
            // This arrow button is on the second log page, the other targets of the end page are
            // on the first; a target has to be in front when it is pressed.
            controlsOf(w).PageLog->setCurrentIndex(c.target == controlsOf(w).AdvToolButton3 ? 1 : 0);
        }
        // The counter runs on over the whole test, so a case is judged by the difference.
        const int before = w.dragger().moveRequests();
        QTest::mousePress(c.target, Qt::LeftButton, Qt::NoModifier, c.at);
        // The release ends a move that the press began; without it the next case would start with
        // the window still following the mouse.
        QTest::mouseRelease(c.target, Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(w.dragger().moveRequests() - before, c.moves ? 1 : 0) << c.what;
        EXPECT_FALSE(w.dragger().isFollowingMouse()) << c.what;
    }
    // Only the left button drags.
    const int before = w.dragger().moveRequests();
    // The title moved the window with the left button above, so the unchanged counter here is due
    // to the button and not to the place.
    QTest::mousePress(controlsOf(w).lblTitle, Qt::RightButton, Qt::NoModifier, {300, 20});
    QTest::mouseRelease(controlsOf(w).lblTitle, Qt::RightButton, Qt::NoModifier, {300, 20});
    EXPECT_EQ(w.dragger().moveRequests(), before);
}

TEST_F(MainWindowTest, WithoutASystemMoveTheWindowFollowsTheMouse)
{
    TfrmVazaZezaduz& w = start({});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The starting place is remembered, as the expected position is relative to it.
    const QPoint origin = w.pos();
    QTest::mousePress(controlsOf(w).lblTitle, Qt::LeftButton, Qt::NoModifier, {300, 20});
    // The offscreen platform has no system move; the fallback takes over.
    ASSERT_TRUE(w.dragger().isFollowingMouse());
    // Pressed at (300, 20) and moved to (340, 50) with the button held, the window has to go 40
    // right and 30 down.
    sendMouse(controlsOf(w).lblTitle, QEvent::MouseMove, {340, 50}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.pos(), origin + QPoint(40, 30));
    sendMouse(controlsOf(w).lblTitle, QEvent::MouseButtonRelease, {340, 50}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(w.dragger().isFollowingMouse());
    // Read after the release, so whatever the release does to the position is already in it.
    const QPoint dropped = w.pos();
    // Moved with no button held. A dragger that had missed the release would pull the window along
    // here.
    sendMouse(controlsOf(w).lblTitle, QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(w.pos(), dropped) << "after the release the window stays";
}

// The mouse's way to the list of new versions: a double click on the info
// image reopens it with what the last check found; a single click opens nothing.
TEST_F(MainWindowTest, DoubleClickOnTheInfoImageReopensTheListOfNewVersions)
{
    TfrmVazaZezaduz& w = start({});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The hint for the balloon and the text for the list are given separately; the box is expected
    // to show the second one.
    w.showInfoImage(QStringLiteral("Nove verzije|Listograf|0"), QStringLiteral("Listograf 2.1.0.7\r\nZovarir 1.4.2.0"));
    QLabel* imgInfo = controlsOf(w).imgInfo;
    ASSERT_TRUE(imgInfo->isVisible());
    QString shownTitle;
    QString shownInstruction;
    QString shownContent;
    int dialogs = 0;
    // The box opens without waiting: it is up once the click has been handled.
    const auto countOpenBoxes = [&] {
        // No modal box means nothing to count, which is the expected way out after the single
        // click.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        ++dialogs;
        // The texts are copied before the box is accepted, since it may be deleted once it has
        // closed.
        shownTitle = box->windowTitle();
        shownInstruction = box->text();
        shownContent = box->informativeText();
        box->accept();
        // Lets the closing run to its end, so the same box cannot be counted a second time by the
        // next call.
        QApplication::processEvents();
    };
    const QPoint centre = imgInfo->rect().center();
    QTest::mouseDClick(imgInfo, Qt::LeftButton, Qt::NoModifier, centre);
    countOpenBoxes();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(shownTitle, QStringLiteral("Info"));
    EXPECT_EQ(shownInstruction, QStringLiteral("Nove verzije"));
    // Searched for and not compared as a whole, because the box wraps the text in markup of its
    // own.
    EXPECT_TRUE(shownContent.contains(QStringLiteral("Listograf 2.1.0.7"))) << shownContent.toStdString();
    EXPECT_TRUE(shownContent.contains(QStringLiteral("Zovarir 1.4.2.0"))) << shownContent.toStdString();

    QTest::mouseClick(imgInfo, Qt::LeftButton, Qt::NoModifier, centre);
    // Gives a box that opens with a delay the chance to appear; otherwise the unchanged count
    // would prove little.
    QApplication::processEvents();
    countOpenBoxes();
    // Still the one from the double click.
    EXPECT_EQ(dialogs, 1);
}

TEST_F(MainWindowTest, BalloonHintsShowTitleTextAndPicture)
{
    TfrmVazaZezaduz& w = start({});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    BalloonHints& hints = w.balloonHints();

    // A help event is what Qt sends when the mouse rests on a control; sending it directly avoids
    // the waiting time. It carries the place both within the control and on the screen.
    QHelpEvent onImage2(QEvent::ToolTip, {8, 8}, controlsOf(w).Image2->mapToGlobal(QPoint(8, 8)));
    QApplication::sendEvent(controlsOf(w).Image2, &onImage2);
    ASSERT_TRUE(hints.isShowing());
    // The control's tooltip is "Minimizuj|...|0": title, text and picture number, of which the
    // balloon shows the first two as text.
    EXPECT_EQ(hints.shownTitle(), QStringLiteral("Minimizuj"));
    EXPECT_EQ(hints.shownText(), QStringLiteral("Program će nastaviti sa radom u pozadini."));
    EXPECT_TRUE(saveScreenshot(*hints.balloon(), QStringLiteral("vz-ui-balloon")));

    // The update notice's hint: lines, with the trailing breaks dropped.
    controlsOf(w).imgInfo->setToolTip(QStringLiteral("Nove verzije|Merkantor 5.1.0.7\r\nKelvara 2.0.0.1\r\n\r\n|0"));
    // The image starts hidden and is shown by hand here, without an update check.
    controlsOf(w).imgInfo->show();
    QHelpEvent onInfo(QEvent::ToolTip, {4, 4}, controlsOf(w).imgInfo->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(controlsOf(w).imgInfo, &onInfo);
    EXPECT_EQ(hints.shownTitle(), QStringLiteral("Nove verzije"));
    // The pairs \r\n come out as \n, and the empty lines at the end are gone.
    EXPECT_EQ(hints.shownText(), QStringLiteral("Merkantor 5.1.0.7\nKelvara 2.0.0.1"));
    EXPECT_TRUE(saveScreenshot(*hints.balloon(), QStringLiteral("vz-ui-balloon-info")));

    // Leaving the control takes the balloon away.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(controlsOf(w).imgInfo, &leave);
    EXPECT_FALSE(hints.isShowing());

    // A hint in another form is left to the ordinary tooltip.
    controlsOf(w).btnIzlaz->setToolTip(QStringLiteral("obican savet"));
    // This tooltip has no bars in it, so it does not parse as a balloon and none may open.
    QHelpEvent onIzlaz(QEvent::ToolTip, {4, 4}, controlsOf(w).btnIzlaz->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(controlsOf(w).btnIzlaz, &onIzlaz);
    EXPECT_FALSE(hints.isShowing());
}

TEST(BalloonHintTest, ParsesTheTitleTextImageForm)
{
    struct Case {
        QString hint;
        bool balloon;
        QString title;
        QString text;
        int image;
    };
    // The title ends at the first bar and the picture number follows the last, so "Nove
    // verzije|a|b...|0" keeps the bar between a and b in its text. Title and text may be empty,
    // but both bars and a number at the end are required. The line breaks at the end survive the
    // parsing; they are dropped only when the balloon is shown.
    const Case cases[] = {
        {QStringLiteral("Minimizuj|Program će nastaviti sa radom u pozadini.|0"), true, QStringLiteral("Minimizuj"),
            QStringLiteral("Program će nastaviti sa radom u pozadini."), 0},
        {QStringLiteral("Nove verzije|a|b\r\n\r\n|0"), true, QStringLiteral("Nove verzije"),
            QStringLiteral("a|b\r\n\r\n"), 0},
        {QStringLiteral("|samo tekst|2"), true, QString(), QStringLiteral("samo tekst"), 2},
        {QStringLiteral("||0"), true, QString(), QString(), 0},
        {QStringLiteral("obican savet"), false, {}, {}, 0},
        {QStringLiteral("naslov|tekst"), false, {}, {}, 0},
        {QStringLiteral("naslov|tekst|x"), false, {}, {}, 0},
        {QString(), false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        const auto parsed = BalloonHint::parse(c.hint);
        // An assertion, so the title and text below are not read from a result that should not
        // exist.
        ASSERT_EQ(parsed.has_value(), c.balloon) << c.hint.toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->title, c.title);
            EXPECT_EQ(parsed->text, c.text);
            EXPECT_EQ(parsed->imageIndex, c.image);
        }
    }
}

TEST(CircularProgressTest, StepsEvery100MsWhileRunningAndHidesWhenStopped)
{
    QWidget page;
    // The circle hides itself on creation; otherwise showing the page would show it as well.
    CircularProgress progress(&page);
    page.show();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(progress.isRunning());
    progress.start();
    EXPECT_TRUE(progress.isVisible());
    EXPECT_TRUE(progress.isRunning());
    EXPECT_EQ(CircularProgress::StepMs, 100);
    // Two steps take about 200 ms. The long limit is for a busy machine and is not used up when
    // all goes well.
    EXPECT_TRUE(QTest::qWaitFor([&progress] { return progress.position() >= 2; }, 5000));
    progress.stop();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(progress.isRunning());
    // Noted after stop(); 250 ms would be enough for two more steps if the timer were still
    // running.
    const int stoppedAt = progress.position();
    QTest::qWait(250);
    EXPECT_EQ(progress.position(), stoppedAt);
}

// Start-up goes on from the event loop once the splash has been painted, so
// the splash is seen without pumping events; one that is never painted holds
// start-up back only up to its limit, and one that is gone starts nothing.
TEST(SplashTest, StartUpGoesOnAfterTheFirstPaintOrTheLimit)
{
    {
        TfrmSplash splash;
        bool painted = false;
        // An event filter that notes the first paint of the splash in the caller's flag.
        struct PaintSeen : QObject {
            bool& seen;
            explicit PaintSeen(bool& flag)
                : seen(flag)
            {
            }
            bool eventFilter(QObject*, QEvent* event) override
            {
                // Once true it stays true, whatever events follow.
                seen = seen || event->type() == QEvent::Paint;
                // False lets the event go on to the splash; true would swallow the paint.
                return false;
            }
        } filter {painted};
        splash.installEventFilter(&filter);
        bool paintedFirst = false;
        bool withTexts = false;
        int ran = 0;
        // The callback stores what had happened by the time it ran, and the checks on that follow
        // later, outside it.
        splash.afterFirstPaint([&] {
            ++ran;
            // painted is set by the filter, so this tells whether the paint came before the
            // callback or after it.
            paintedFirst = painted;
            // The card goes up before the fonts are read; start-up goes on
            // once its texts are on it.
            withTexts = splash.grab().toImage() != TfrmSplash::card().toImage();
        });
        splash.show();
        EXPECT_EQ(ran, 0) << "nothing runs inside show()";
        ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran > 0; }, 5000));
        EXPECT_TRUE(paintedFirst) << "the splash was painted before start-up went on";
        EXPECT_TRUE(withTexts) << "with its texts";
        EXPECT_TRUE(saveScreenshot(splash, QStringLiteral("vz-splash")));
        // Asks for another paint: the callback belongs to the first one and must not run a second
        // time.
        splash.update();
        QTest::qWait(50);
        EXPECT_EQ(ran, 1) << "once";
        // The filter is declared after the splash and so is destroyed before it; it is taken off
        // while both still exist.
        splash.removeEventFilter(&filter);
    }
    {
        TfrmSplash hidden;
        int ran = 0;
        // This splash is never shown, so no paint can come and the time limit alone has to set the
        // callback going.
        hidden.afterFirstPaint([&ran] { ++ran; });
        ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran > 0; }, 5 * TfrmSplash::PaintWaitLimitMs));
        EXPECT_EQ(ran, 1);
    }
    {
        int ran = 0;
        // Held by pointer so that it can be destroyed in the middle of the test.
        auto gone = std::make_unique<TfrmSplash>();
        gone->afterFirstPaint([&ran] { ++ran; });
        gone->show();
        // Destroyed right after show(), before the event loop has had a turn, with the callback
        // still waiting.
        gone.reset();
        // Twice the limit, so a timer left behind by the splash would have fired by now and raised
        // the count.
        QTest::qWait(2 * TfrmSplash::PaintWaitLimitMs);
        EXPECT_EQ(ran, 0);
    }
}

// A box never runs a loop of its own: the call returns with the box up, boxes come one at a time in the order
// asked, and what waits for them (the program's end after a start-up error) runs once the last is closed.
TEST(QtMessageBoxesTest, BoxesOpenOneAtATimeWithoutALoopAndTheEndWaitsForThem)
{
    QtMessageBoxes messages;
    std::vector<QString> answered;
    bool ended = false;
    // Opens at once. The question after it has to queue, and the end registered last waits for
    // both.
    messages.showError(QStringLiteral("Učitavanje parametara nije uspelo."));
    messages.askInformation(QStringLiteral("Drugo obaveštenje."), [&] { answered.push_back(QStringLiteral("2")); });
    messages.whenAnswered([&] { ended = true; });

    // Looks through the top-level windows anew at each call. Hidden boxes are left out, because a
    // closed one may still exist until it is deleted.
    const auto openBoxes = [] {
        std::vector<QMessageBox*> boxes;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible()) {
                boxes.push_back(box);
            }
        }
        return boxes;
    };
    ASSERT_EQ(openBoxes().size(), 1U) << "the call returned with its box up, the second waits";
    EXPECT_EQ(openBoxes().front()->text(), QStringLiteral("Učitavanje parametara nije uspelo."));
    EXPECT_EQ(openBoxes().front()->icon(), QMessageBox::Critical);
    EXPECT_FALSE(ended);

    openBoxes().front()->button(QMessageBox::Ok)->click();
    // The next box opens from the event loop, so the test tries again until it is there. The count
    // is 1 both before and after the change; the text compared next tells the two boxes apart.
    QTRY_COMPARE(openBoxes().size(), 1U);
    QTRY_COMPARE(openBoxes().front()->text(), QStringLiteral("Drugo obaveštenje."));
    // The second box is up but not yet answered, so neither its callback nor the end may have run.
    EXPECT_TRUE(answered.empty());
    EXPECT_FALSE(ended);

    openBoxes().front()->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(openBoxes().empty());
    // The first box had no callback, which leaves a single entry.
    EXPECT_EQ(answered, std::vector<QString> {QStringLiteral("2")});
    EXPECT_TRUE(ended);

    bool atOnce = false;
    // Runs inside the call itself when nothing is open: the flag is checked without a turn of the
    // event loop.
    messages.whenAnswered([&] { atOnce = true; });
    EXPECT_TRUE(atOnce) << "with no box up, nothing is waited for";
}

TEST(TaskDialogTest, ShowsTitleInstructionAndContentWithOneOkButton)
{
    TaskDialog dialog;
    // The content has a Windows line break and angle brackets, the two things that have to be
    // converted for a rich text box.
    dialog.content = QStringLiteral("Merkantor 5.1.0.7\r\n<Kelvara> 2.0");
    QString title;
    QString instruction;
    QString content;
    int buttons = 0;
    // A QPointer turns null when its object is deleted, which is how the end of the box can be
    // seen further down.
    const QPointer<QMessageBox> opened = dialog.Execute(nullptr);
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr) << "open and modal once Execute has returned";
    EXPECT_EQ(box, opened.data());
    // Everything is copied out here, as the box deletes itself after closing and the plain pointer
    // is then no longer valid.
    title = box->windowTitle();
    instruction = box->text();
    content = box->informativeText();
    buttons = static_cast<int>(box->buttons().size());
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_TRUE(saveScreenshot(*box, QStringLiteral("vz-ui-taskdialog")));
    box->accept();
    // The deletion comes through the event loop, hence the waiting.
    EXPECT_TRUE(QTest::qWaitFor([&opened] { return opened.isNull(); }, 5000)) << "deleted once closed";
    // Title and instruction were not set above, so these are the dialog's own defaults.
    EXPECT_EQ(title, QStringLiteral("Info"));
    EXPECT_EQ(instruction, QStringLiteral("Nove verzije"));
    // The line break has become <br> and the brackets are escaped, so "<Kelvara>" is read as text
    // and not as a tag.
    EXPECT_EQ(content, QStringLiteral("<p>Merkantor 5.1.0.7<br>&lt;Kelvara&gt; 2.0</p>"));
    EXPECT_EQ(buttons, 1);
}

// Pictures of every page as the user sees it, for a look by eye.
TEST_F(MainWindowTest, ScreenshotsOfEveryPage)
{
    // One window goes through all the pages, and what is shown on one stays in place while the
    // next is photographed. The states are set by hand on the controls, without a check or a run
    // behind them.
    TfrmVazaZezaduz& w = start({});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(saveScreenshot(w, QStringLiteral("vz-ui-start")));

    // The start page with everything that can appear on it.
    controlsOf(w).btnStart->setEnabled(true);
    // These controls start hidden and would not appear together in ordinary use; here they are, to
    // show that they do not overlap.
    controlsOf(w).imgInfo->show();
    controlsOf(w).HTMLabel2->show();
    controlsOf(w).HTMLabel3->setText(QStringLiteral("01:00:00"));
    controlsOf(w).HTMLabel3->show();
    controlsOf(w).imgStop1->show();
    controlsOf(w).lblStartError->setText(QStringLiteral("Internet konekcija nije aktivna!"));
    controlsOf(w).lblStartError->show();
    controlsOf(w).btnPodesavanja->show();
    w.SetInternetStatus(true);
    EXPECT_TRUE(saveScreenshot(w, QStringLiteral("vz-ui-start-full")));

    controlsOf(w).PageCtrl->setCurrentIndex(1);
    w.setActionPointer(2);
    // One row with a status and one without, the second with a date in the version column.
    w.addUpdateListRow(QStringLiteral("Merkantor"), QStringLiteral("5.1.0.7"), QStringLiteral("Završeno"));
    w.addUpdateListRow(QStringLiteral("Dokumenti"), QStringLiteral("14.02.2013"), QString());
    controlsOf(w).imgStop2->show();
    controlsOf(w).lblProveraError->setText(QStringLiteral("Greška u preuzimanju podataka za ažuriranje."));
    controlsOf(w).lblProveraError->show();
    controlsOf(w).AdvCircularProgress1->start();
    // At 100 ms a step the circle has moved on about three times, so the picture shows it in
    // motion.
    QTest::qWait(350);
    EXPECT_TRUE(saveScreenshot(w, QStringLiteral("vz-ui-download")));
    // Stopped before the page is changed, so no timer runs on behind the later pictures.
    controlsOf(w).AdvCircularProgress1->stop();

    controlsOf(w).PageCtrl->setCurrentIndex(2);
    w.setActionPointer(5);
    // Three kinds of entry, so the picture shows how the log tells them apart.
    w.runLog()->AddLogEntry(QStringLiteral("Ažuriranje - START"), TLogKind::lkInfo);
    w.runLog()->AddLogEntry(QStringLiteral("Merkantor preuzet i instaliran"), TLogKind::lkOk);
    w.runLog()->AddLogEntry(QStringLiteral("Kelvara: greška pri preuzimanju"), TLogKind::lkError);
    // The arrows of the first log page start hidden and are shown by hand for the picture.
    controlsOf(w).AdvToolButton1->show();
    controlsOf(w).AdvToolButton2->show();
    EXPECT_TRUE(saveScreenshot(w, QStringLiteral("vz-ui-end-log")));
    controlsOf(w).PageLog->setCurrentIndex(1);
    controlsOf(w).lblUpdaterLogFile->setText(QStringLiteral("/opt/Zovarir/Log/2013-03-07.txt"));
    // Shown together with a file name, as for a log that has nothing to display.
    controlsOf(w).Label1->show();
    EXPECT_TRUE(saveScreenshot(w, QStringLiteral("vz-ui-end-updater")));
    controlsOf(w).PageLog->setCurrentIndex(2);
    controlsOf(w).lblListografLogFile->setText(QStringLiteral("/opt/Listograf/Logs/2013-03-07.txt"));
    controlsOf(w).Memo1->setPlainText(QStringLiteral("\r\n\r\n< Nema podataka za prikaz >"));
    EXPECT_TRUE(saveScreenshot(w, QStringLiteral("vz-ui-end-listograf")));
}

} // namespace
} // namespace vz
