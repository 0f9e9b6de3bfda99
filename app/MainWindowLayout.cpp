/*
 * Creates the main window's widgets at fixed coordinates and hands back pointers to them in one
 * MainWindowWidgets. buildMainWindowLayout makes a client panel and has the frame, the left panel
 * and the right panel built into it; the right panel in turn builds the three pages and stacks
 * them. Accessible texts and the tab order come last, since both read pointers the builders have
 * filled in. The widgets belong to their Qt parents, and no signal is connected here. Colours that
 * depend on the theme are registered with ThemedStyle as callbacks that work them out from a
 * palette.
 */
#include "app/MainWindowLayout.h"

#include "app/BandPanel.h"
#include "app/CircularProgress.h"
#include "app/Icons.h"
#include "app/ProgramFont.h"
#include "app/RunLogGrid.h"
#include "app/ThemeColours.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <initializer_list>
#include <optional>
#include <utility>

namespace vz {

namespace {

using namespace MainWindowGeometry;

// The outer measures follow from one another: BodyTop is 5 + 45 = 50, RightLeft is 5 + 195 = 200,
// RightWidth is ClientWidth - 205 and PageWidth is ClientWidth - 225. PageHeight and most
// coordinates inside the pages are plain numbers, so a changed strip or client size moves the
// panels but leaves the rows on the pages where they were.
constexpr int Strip = 5;
constexpr int TitleHeight = 45;
constexpr int LeftWidth = 195;
constexpr int InternetBandHeight = 53;
constexpr int BodyTop = Strip + TitleHeight;
constexpr int BodyHeight = ClientHeight - BodyTop - Strip;
constexpr int RightLeft = Strip + LeftWidth;
constexpr int RightWidth = ClientWidth - RightLeft - Strip;
constexpr int ShapeHeight = 26;
constexpr int PageWidth = RightWidth - 20;
constexpr int PageHeight = 432;

// Our own bands are a fixed blue with white text; everything on the pages
// takes the theme's colours, with accents chosen to stay readable on them.
// No style sheet on the window: it would put every control of every page
// (grids, lists, buttons) through the style sheet machinery at start-up and at
// every paint. The bands paint themselves; texts take palette colours.
const QColor BandDark(0x14, 0x3d, 0x73);
const QColor BandLight(0x2c, 0x5f, 0x9e);
const QColor BandDeep(0x17, 0x3a, 0x66);

// The points have to come in ascending order between 0 and 1, as QGradient expects its stops
// sorted.
QGradientStops stops(std::initializer_list<std::pair<qreal, QColor>> points)
{
    QGradientStops result;
    for (const auto& [at, colour] : points) {
        result.append({at, colour});
    }
    return result;
}

// 112 means a factor of 1.12 on the colour's brightness: a window grey of 200 gives 224 at the top
// and about 178 at the bottom. A white window stays white at the top, so there the band shows only
// through its darker lower end.
QGradientStops pageBandStops(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    return stops({{0, window.lighter(112)}, {1, window.darker(112)}});
}

// Only the text colour is the widget's own; the other roles come from the
// window as before, and so do the family and size of setBold's font.
void setTextColour(QWidget& widget, const QColor& colour)
{
    // Setting a role without naming a group covers active, inactive and disabled alike, so the
    // text keeps this colour in a disabled widget too. Each call replaces the widget's whole own
    // palette, including a role set on it earlier.
    QPalette own;
    own.setColor(QPalette::WindowText, colour);
    widget.setPalette(own);
}

void setBold(QWidget& widget, std::optional<int> pointSize = {})
{
    QFont font;
    font.setBold(true);
    if (pointSize) {
        font.setPointSize(*pointSize);
    }
    widget.setFont(font);
}

// Texts of a theme colour, chosen again when the theme changes.
void themedText(QWidget* widget, QColor (*colour)(const QPalette&))
{
    // The callback keeps the function pointer by value, so it can run long after this call has
    // returned. It goes through setTextColour and therefore replaces the own palette of the widget
    // each time.
    ThemedStyle::attachColours(
        widget, [colour](QWidget& text, const QPalette& palette) { setTextColour(text, colour(palette)); });
}

// The two picture buttons keep a sheet of their own: a dotted frame shows the
// focus and nothing else is drawn around the picture.
QString imageButtonStyle(const QPalette& palette)
{
    return QStringLiteral("QPushButton { border: 1px solid transparent; background: transparent; } "
                          "QPushButton:focus { border: 1px dotted %1; }")
        .arg(ThemeColours::css(palette.color(QPalette::WindowText)));
}

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* l = named(new QLabel(text, parent), name);
    l->setGeometry(geometry);
    return l;
}

QLabel* htmlLabel(QWidget* parent, const char* name, const QString& html, const QRect& geometry)
{
    QLabel* l = label(parent, name, html, geometry);
    l->setTextFormat(Qt::RichText);
    return l;
}

// Page titles share this one form: bold 11 point in the theme's accent colour. The family still
// comes from the parent, which the page gets only when it is put into its stack.
QLabel* heading(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    QLabel* l = label(parent, name, text, geometry);
    setBold(*l, 11);
    themedText(l, ThemeColours::accentText);
    return l;
}

QLabel* picture(QWidget* parent, const char* name, const QPixmap& pixmap, const QRect& geometry)
{
    QLabel* l = label(parent, name, QString(), geometry);
    l->setPixmap(pixmap);
    return l;
}

BandPanel* band(QWidget* parent, const char* name, const QRect& geometry, BandPanel::Direction direction,
    QGradientStops colours, std::optional<BandPanel::Line> line = {})
{
    auto* b = named(new BandPanel(parent, direction, std::move(colours), line), name);
    b->setGeometry(geometry);
    return b;
}

QWidget* panel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* w = named(new QWidget(parent), name);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setGeometry(geometry);
    return w;
}

// Sets no object name, unlike the other helpers; buildEndPage names all six of these buttons in
// one loop once they exist.
QToolButton* pageButton(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setGeometry(geometry);
    return b;
}

QPushButton* imageButton(QWidget* parent, const char* name, const QPixmap& pixmap, const QRect& geometry)
{
    auto* b = named(new QPushButton(parent), name);
    b->setIcon(QIcon(pixmap));
    // Without this the style's default icon size would apply and shrink a larger picture. The
    // settings picture is 28 pixels in a 32-pixel button, which leaves 2 on each side, enough for
    // the 1-pixel focus frame.
    b->setIconSize(pixmap.size());
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setGeometry(geometry);
    ThemedStyle::attach(b, imageButtonStyle);
    return b;
}

// The four strips overlap in the corners. The vertical ones are made later and so lie on top,
// which means each 5 by 5 corner shows the top-to-bottom gradient. The title band starts inside
// the strips and is 2 * Strip narrower than the client area.
void buildFrame(QWidget* window, MainWindowWidgets& ui)
{
    using Direction = BandPanel::Direction;
    const QGradientStops frame = stops({{0, BandDark}, {1, BandLight}});
    ui.shaderTop = band(window, "ShaderTop", {0, 0, ClientWidth, Strip}, Direction::LeftToRight, frame);
    ui.shaderBottom
        = band(window, "ShaderBottom", {0, ClientHeight - Strip, ClientWidth, Strip}, Direction::LeftToRight, frame);
    ui.shaderLeft = band(window, "ShaderLeft", {0, 0, Strip, ClientHeight}, Direction::TopToBottom, frame);
    ui.shaderRight
        = band(window, "ShaderRight", {ClientWidth - Strip, 0, Strip, ClientHeight}, Direction::TopToBottom, frame);

    ui.pnlTitle = band(window, "pnlTitle", {Strip, Strip, ClientWidth - 2 * Strip, TitleHeight}, Direction::LeftToRight,
        stops({{0, BandDark}, {0.6, QColor(0x1d, 0x4f, 0x91)}, {1, BandLight}}));
    ui.lblTitle = label(ui.pnlTitle, "lblTitle", QStringLiteral("Automatsko ažuriranje poslovnog sistema"),
        {0, 0, ui.pnlTitle->width(), TitleHeight});
    setTextColour(*ui.lblTitle, Qt::white);
    setBold(*ui.lblTitle, 13);
    ui.lblTitle->setContentsMargins(12, 0, 0, 0);
}

void buildLeftPanel(QWidget* window, MainWindowWidgets& ui)
{
    using Direction = BandPanel::Direction;
    ui.pnlLeft = band(window, "pnlLeft", {Strip, BodyTop, LeftWidth, BodyHeight}, Direction::TopToBottom,
        stops({{0, BandLight}, {1, BandDeep}}));
    // Every text on the band is white; the Internet indicator brings its own colours.
    setTextColour(*ui.pnlLeft, Qt::white);
    // Children of pnlLeft are placed relative to it, so y = 10 here is 60 in the client area. They
    // also take over its white text unless they set a palette of their own.
    ui.advShape1 = band(ui.pnlLeft, "AdvShape1", {0, 10, LeftWidth, 28}, Direction::LeftToRight,
        stops({{0, BandDeep}, {1, BandLight}}), BandPanel::Line {Qt::BottomEdge, QColor(0x6f, 0xa3, 0xdc)});
    ui.lblAkcije = htmlLabel(ui.pnlLeft, "lblAkcije", QStringLiteral("<b>« Akcije       </b>"), {12, 13, 170, 22});

    const QString captions[] = {QStringLiteral("Provera sistema"), QStringLiteral("Preuzimanje novih verzija"),
        QStringLiteral("Ažuriranje baza"), QStringLiteral("Ažuriranje izveštaja"), QStringLiteral("Kraj")};
    QLabel** labels[] = {&ui.lblAction1, &ui.lblAction2, &ui.lblAction3, &ui.lblAction4, &ui.lblAction5};
    const char* names[] = {"lblAction1", "lblAction2", "lblAction3", "lblAction4", "lblAction5"};
    // The three arrays run in parallel, and entry i of each describes the same label; another
    // action needs an entry in all three and a higher loop bound. ActionTop counts from the top of
    // the client area while the labels sit in pnlLeft, hence the subtraction of BodyTop: the first
    // is at ActionTop - 50, the fifth 4 * ActionStep lower.
    for (int i = 0; i < 5; ++i) {
        *labels[i] = label(ui.pnlLeft, names[i], captions[i], {34, ActionTop - BodyTop + i * ActionStep, 155, 20});
    }
    // The marker takes x 18 to 32, just left of the captions that start at 34. Its y of 0 matches
    // none of the action rows; it has to be moved beside one to point at it.
    ui.lblActionPointer = htmlLabel(ui.pnlLeft, "lblActionPointer", QStringLiteral("<B>»</B>"), {18, 0, 14, 20});

    const QColor internet(0x10, 0x29, 0x4a);
    // Two equal stops give a flat fill, so the band needs no painting code of its own. Its y of
    // BodyHeight - InternetBandHeight sets it flush with the bottom of the left panel.
    ui.pnlInternet = band(ui.pnlLeft, "pnlInternet",
        {0, BodyHeight - InternetBandHeight, LeftWidth, InternetBandHeight}, Direction::TopToBottom,
        stops({{0, internet}, {1, internet}}), BandPanel::Line {Qt::TopEdge, QColor(0x3f, 0x78, 0xba)});
    ui.lblInternet = label(ui.pnlInternet, "lblInternet", QStringLiteral("Internet konekcija"), {12, 17, 100, 20});
    ui.indInternetStatus = label(ui.pnlInternet, "indInternetStatus", QString(), {115, 14, 68, 24});
    ui.indInternetStatus->setAlignment(Qt::AlignCenter);
}

QWidget* buildStartPage(MainWindowWidgets& ui)
{
    // The page has no parent until buildRightPanel adds it to PageCtrl, which then owns it. Up to
    // that point the font and palette of the window do not reach its children.
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    ui.lblStartHeading = heading(
        page, "lblStartHeading", QStringLiteral("Procedura automatskog ažuriranja programa"), {10, 8, 456, 24});
    ui.lblNapomena = htmlLabel(page, "lblNapomena",
        QStringLiteral("<b>Napomena:</b> Pre započinjanja akcije ažuriranja potrebno je da svi korisnici zatvore sve "
                       "programe poslovnog sistema <I>(Merkantor, Kelvara, ...). </I>Nakon toga kliknite na dugme "
                       "\"Start\"."),
        {10, 44, 456, 60});
    ui.lblNapomena->setWordWrap(true);
    ui.lblNapomena->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui.btnStart = named(new QPushButton(QStringLiteral("Start"), page), "btnStart");
    ui.btnStart->setGeometry(10, 118, 110, 32);
    ui.btnStart->setEnabled(false);
    ui.imgInfo = picture(page, "imgInfo", Icons::info(24), {132, 122, 24, 24});
    // A QLabel takes no focus by default. With this policy the picture can be reached by Tab,
    // which its accessible description counts on when it speaks of Enter; the key itself is not
    // handled here.
    ui.imgInfo->setFocusPolicy(Qt::StrongFocus);
    ui.cbShutDown = named(new QCheckBox(QStringLiteral("Isključi računar nakon ažuriranja"), page), "cbShutDown");
    ui.cbShutDown->setGeometry(10, 164, 300, 22);
    ui.HTMLabel2 = htmlLabel(page, "HTMLabel2", QStringLiteral("Početak ažuriranja za:"), {10, 204, 150, 22});
    ui.HTMLabel3 = label(page, "HTMLabel3", QStringLiteral("00:00:00"), {160, 204, 90, 22});
    ui.HTMLabel3->setAlignment(Qt::AlignCenter);
    ui.HTMLabel3->setStyleSheet(countdownStyle(QColor(0, 63, 125)));
    ui.lblCheckState = label(page, "lblCheckState", QString(), {10, 296, 456, 20});
    ui.lblCheckState->setAccessibleName(QStringLiteral("Stanje"));
    ui.lvStanje = named(new QTreeWidget(page), "lvStanje");
    // No layout keeps these rows apart. The error label runs from 244 to 292, the state text from
    // 296 to 316 and this list from 318 to 428, within a page of 432, so a taller row means moving
    // the ones below it.
    ui.lvStanje->setGeometry(10, 318, 456, 110);
    ui.lvStanje->setHeaderLabels({QStringLiteral("Modul"), QStringLiteral("Verzija"), QStringLiteral("Veličina")});
    // The first two columns take 160 + 170 = 330 of the 456 pixels, which leaves 126 less the
    // frame for the size.
    ui.lvStanje->setColumnWidth(0, 160);
    ui.lvStanje->setColumnWidth(1, 170);
    ui.lvStanje->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the last column takes what is left
    ui.lvStanje->setSelectionMode(QAbstractItemView::SingleSelection);
    ui.lvStanje->setWordWrap(true);
    ui.imgStop1 = picture(page, "imgStop1", Icons::stop(32), {10, 248, 32, 32});
    ui.lblStartError = label(page, "lblStartError", QString(), {50, 244, 416, 48});
    setBold(*ui.lblStartError);
    themedText(ui.lblStartError, ThemeColours::errorText);
    ui.lblStartError->setWordWrap(true);
    // The casts give the list one element type, which the loop needs because the members are of
    // different widget classes. An explicit hide also outlasts the showing of the page: each of
    // these stays out of sight until it is shown itself.
    for (QWidget* hidden : {static_cast<QWidget*>(ui.imgStop1), static_cast<QWidget*>(ui.lblStartError),
             static_cast<QWidget*>(ui.HTMLabel2), static_cast<QWidget*>(ui.HTMLabel3),
             static_cast<QWidget*>(ui.imgInfo)}) {
        hidden->hide();
    }
    return page;
}

QWidget* buildDownloadPage(MainWindowWidgets& ui)
{
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    ui.lblDownloadHeading = heading(
        page, "lblDownloadHeading", QStringLiteral("Nove verzije programa dostupne za ažuriranje"), {10, 8, 456, 24});
    ui.lvUpdProgData = named(new QTreeWidget(page), "lvUpdProgData");
    ui.lvUpdProgData->setGeometry(10, 40, 456, 300);
    ui.lvUpdProgData->setRootIsDecorated(false);
    ui.lvUpdProgData->setItemsExpandable(false);
    ui.lvUpdProgData->setSelectionMode(QAbstractItemView::SingleSelection);
    ui.lvUpdProgData->setHeaderLabels({QStringLiteral("Fajl"), QStringLiteral("Verzija"), QStringLiteral("Status")});
    // With the stretch off, the columns keep the widths set below: 145 + 90 + 148 = 383 of 456, so
    // 73 pixels remain for the frame and a vertical scroll bar.
    ui.lvUpdProgData->header()->setStretchLastSection(false);
    ui.lvUpdProgData->header()->setSectionsMovable(false);
    ui.lvUpdProgData->setColumnWidth(0, 145);
    ui.lvUpdProgData->setColumnWidth(1, 90);
    ui.lvUpdProgData->setColumnWidth(2, 148);
    ui.lvUpdProgData->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    ui.lvUpdProgData->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    ui.lblDownloadFigures = label(page, "lblDownloadFigures", QString(), {10, 344, 456, 20});
    ui.lblDownloadFigures->setAccessibleName(QStringLiteral("Preuzimanje"));
    ui.imgStop2 = picture(page, "imgStop2", Icons::stop(32), {10, 372, 32, 32});
    // This text is 360 wide where the start page has 416, because the busy indicator stands at the
    // right end of the same row.
    ui.lblProveraError = label(page, "lblProveraError", QString(), {50, 368, 360, 48});
    setBold(*ui.lblProveraError);
    themedText(ui.lblProveraError, ThemeColours::errorText);
    ui.lblProveraError->setWordWrap(true);
    ui.imgStop2->hide();
    ui.lblProveraError->hide();
    ui.AdvCircularProgress1 = named(new CircularProgress(page), "AdvCircularProgress1");
    ui.AdvCircularProgress1->setGeometry(PageWidth - 50, 372, 40, 40);
    return page;
}

// Hands the title and both buttons back through the reference parameters, since the return value
// is the page. The buttons are measured from the right edge: the second ends at PageWidth - 4, and
// 2 pixels separate it from the first.
QWidget* buildLogPage(QLabel*& title, const QString& caption, QToolButton*& previous, QToolButton*& next)
{
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    // The empty name is a placeholder; buildEndPage sets the real one after the page is built.
    title = heading(page, "", caption, {4, 2, PageWidth - 70, 22});
    previous = pageButton(page, QStringLiteral("<"), {PageWidth - 54, 2, 24, 22});
    next = pageButton(page, QStringLiteral(">"), {PageWidth - 28, 2, 24, 22});
    return page;
}

QWidget* buildEndPage(MainWindowWidgets& ui)
{
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    ui.PageLog = named(new QStackedWidget(page), "PageLog");
    ui.PageLog->setGeometry(0, 0, PageWidth, PageHeight);
    // The area shared by the two pages that show a log file. It starts at 44, below the title (2
    // to 24) and the file line (26 to 42), and ends at 428, 4 pixels above the page's edge.
    const QRect content(4, 44, PageWidth - 8, PageHeight - 48);

    ui.tabLog
        = named(buildLogPage(ui.lblLog, QStringLiteral("Izveštaj"), ui.AdvToolButton1, ui.AdvToolButton2), "tabLog");
    ui.asgLog = named(new RunLogGrid(ui.tabLog), "asgLog");
    // This page has no file line, so the grid starts higher, at 28, and its height of 432 - 66 =
    // 366 ends it at 394. The buttons follow at 400 and the status text stands beside them from x
    // = 266, after the second button's end at 260.
    ui.asgLog->setGeometry(4, 28, PageWidth - 8, PageHeight - 66);
    ui.btnKopirajIzvestaj = named(new QPushButton(QStringLiteral("Kopiraj izveštaj"), ui.tabLog), "btnKopirajIzvestaj");
    ui.btnKopirajIzvestaj->setGeometry(4, PageHeight - 32, 120, 26);
    ui.btnSacuvajZaPodrsku
        = named(new QPushButton(QStringLiteral("Sačuvaj za podršku"), ui.tabLog), "btnSacuvajZaPodrsku");
    ui.btnSacuvajZaPodrsku->setGeometry(130, PageHeight - 32, 130, 26);
    ui.lblEndAction = label(ui.tabLog, "lblEndAction", QString(), {266, PageHeight - 34, PageWidth - 270, 30});
    ui.lblEndAction->setWordWrap(true);
    // The run log page does not show its arrows, yet they have to exist: the naming loop, the
    // accessible texts and the tab order below all use the six buttons without a null check.
    ui.AdvToolButton1->hide();
    ui.AdvToolButton2->hide();

    ui.tabUpdater = named(
        buildLogPage(ui.lblUpdaterLog, QStringLiteral("\"Zovarir\" izveštaj"), ui.AdvToolButton3, ui.AdvToolButton4),
        "tabUpdater");
    ui.lblUpdaterLogFile = label(ui.tabUpdater, "lblUpdaterLogFile", QString(), {4, 26, PageWidth - 8, 16});
    themedText(ui.lblUpdaterLogFile, ThemeColours::mutedText);
    ui.updaterLogArea = named(new QWidget(ui.tabUpdater), "updaterLogArea");
    ui.updaterLogArea->setGeometry(content);
    // The layout has no margins, so a widget added to it later fills the area exactly.
    auto* areaLayout = new QVBoxLayout(ui.updaterLogArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    // Has the same rectangle as the log area and is made after it, so it lies on top of the area
    // whenever it is shown.
    ui.Label1 = label(ui.tabUpdater, "Label1", QStringLiteral("< Nema podataka za prikaz >"), content);
    ui.Label1->setAlignment(Qt::AlignCenter);
    themedText(ui.Label1, ThemeColours::mutedText);
    ui.Label1->hide();

    ui.tabListografLog = named(buildLogPage(ui.lblListografLog, QStringLiteral("\"Listograf\" izveštaj"),
                                   ui.AdvToolButton5, ui.AdvToolButton6),
        "tabListografLog");
    ui.lblListografLogFile = label(ui.tabListografLog, "lblListografLogFile", QString(), {4, 26, PageWidth - 8, 16});
    themedText(ui.lblListografLogFile, ThemeColours::mutedText);
    ui.Memo1 = named(new QPlainTextEdit(ui.tabListografLog), "Memo1");
    ui.Memo1->setGeometry(content);
    ui.Memo1->setReadOnly(true);
    // Each log line stays on one row, however long, and is read with the horizontal scroll bar.
    ui.Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    ui.Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui.Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    ui.lblLog->setObjectName(QStringLiteral("lblLog"));
    ui.lblUpdaterLog->setObjectName(QStringLiteral("lblUpdaterLog"));
    ui.lblListografLog->setObjectName(QStringLiteral("lblListografLog"));
    const char* buttonNames[]
        = {"AdvToolButton1", "AdvToolButton2", "AdvToolButton3", "AdvToolButton4", "AdvToolButton5", "AdvToolButton6"};
    // This array copies the pointers, so it can only be filled after the three buildLogPage calls
    // have set them. The left panel's label array holds addresses instead, because its loop
    // creates the labels.
    QToolButton* buttons[] = {ui.AdvToolButton1, ui.AdvToolButton2, ui.AdvToolButton3, ui.AdvToolButton4,
        ui.AdvToolButton5, ui.AdvToolButton6};
    for (int i = 0; i < 6; ++i) {
        buttons[i]->setObjectName(QString::fromLatin1(buttonNames[i]));
    }

    // The order of these calls fixes the page numbers in PageLog: 0 for the run log, 1 for the
    // updater and 2 for the report updater.
    ui.PageLog->addWidget(ui.tabLog);
    ui.PageLog->addWidget(ui.tabUpdater);
    ui.PageLog->addWidget(ui.tabListografLog);
    return page;
}

void buildRightPanel(QWidget* window, MainWindowWidgets& ui)
{
    ui.pnlRight = panel(window, "pnlRight", {RightLeft, BodyTop, RightWidth, BodyHeight});
    // Built without a line; the callback attached below sets one in the palette's Mid colour along
    // with new stops. The cast in that callback holds because it is attached to this BandPanel
    // alone.
    auto* pageBand = band(ui.pnlRight, "AdvShape2", {0, 0, RightWidth, ShapeHeight}, BandPanel::Direction::TopToBottom,
        pageBandStops(QGuiApplication::palette()));
    ThemedStyle::attachColours(pageBand, [](QWidget& widget, const QPalette& palette) {
        auto& shape = static_cast<BandPanel&>(widget);
        shape.setStops(pageBandStops(palette));
        shape.setLine(BandPanel::Line {Qt::BottomEdge, palette.color(QPalette::Mid)});
    });
    ui.AdvShape2 = pageBand;

    ui.PageCtrl = named(new QStackedWidget(ui.pnlRight), "PageCtrl");
    // The pages take 32 to 464 of the right panel. The buttons at its foot are measured up from
    // BodyHeight, so a lower client area would push them into the pages.
    ui.PageCtrl->setGeometry(10, ShapeHeight + 6, PageWidth, PageHeight);
    // Each page is stored in its member and added in one step, and the stack takes ownership.
    // Start, download and end page get the indexes 0, 1 and 2 from this order.
    ui.PageCtrl->addWidget(ui.tabStart = named(buildStartPage(ui), "tabStart"));
    ui.PageCtrl->addWidget(ui.tabDownload = named(buildDownloadPage(ui), "tabDownload"));
    ui.PageCtrl->addWidget(ui.tabEnd = named(buildEndPage(ui), "tabEnd"));

    // Made after the band so that it lies on top of it, and centred in its height: 5 + 16 + 5 =
    // 26.
    ui.Image2 = imageButton(ui.pnlRight, "Image2", Icons::minimize(16), {RightWidth - 22, 5, 16, 16});
    // Written in the balloon form: title, text and image index 0, parted by bars. Without two bars
    // and a closing number BalloonHint::parse returns nothing for it.
    ui.Image2->setToolTip(QStringLiteral("Minimizuj|Program će nastaviti sa radom u pozadini.|0"));
    ui.btnPodesavanja = imageButton(ui.pnlRight, "btnPodesavanja", Icons::settings(28), {10, BodyHeight - 42, 32, 32});
    ui.btnPodesavanja->setToolTip(QStringLiteral("Podešavanja|Opcije vezane za rad programa|0"));
    ui.btnPodesavanja->hide();
    ui.btnIzlaz = named(new QPushButton(QStringLiteral("Izlaz"), ui.pnlRight), "btnIzlaz");
    ui.btnIzlaz->setGeometry(RightWidth - 95, BodyHeight - 38, 85, 27);
}

void describe(QWidget* widget, const QString& name, const QString& description)
{
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

// What a screen reader says of each control.
void describeControls(MainWindowWidgets& ui)
{
    describe(ui.btnStart, QStringLiteral("Start"), QStringLiteral("Pokreće ažuriranje poslovnog sistema"));
    describe(ui.imgInfo, QStringLiteral("Nove verzije"), QStringLiteral("Enter otvara spisak novih verzija"));
    // Where a control has a caption, its accessible name is read from it, so the two cannot drift
    // apart when the caption is changed.
    describe(ui.cbShutDown, ui.cbShutDown->text(), QStringLiteral("Računar se isključuje kada se ažuriranje završi"));
    describe(ui.lvStanje, QStringLiteral("Stanje programa"),
        QStringLiteral("Nove verzije (instalirana → ponuđena verzija, veličina, šta je novo) i instalirani moduli"));
    describe(ui.lvUpdProgData, QStringLiteral("Nove verzije programa"),
        QStringLiteral("Fajl, verzija i status svakog modula koji se ažurira"));
    describe(ui.asgLog, QStringLiteral("Izveštaj"), QStringLiteral("Vreme, vrsta i poruka svakog koraka ažuriranja"));
    describe(ui.btnKopirajIzvestaj, ui.btnKopirajIzvestaj->text(),
        QStringLiteral("Stavlja izveštaj ovog ažuriranja kao tekst u klipbord"));
    describe(ui.btnSacuvajZaPodrsku, ui.btnSacuvajZaPodrsku->text(),
        QStringLiteral("Pravi jednu arhivu sa izveštajima i podešavanjima za podršku, bez lozinke"));
    describe(ui.Memo1, QStringLiteral("\"Listograf\" izveštaj"),
        QStringLiteral("Poslednji izveštaj programa za ažuriranje izveštaja"));
    // Odd numbers are the buttons to the previous page and even ones to the next, the same order
    // in which buildLogPage fills them.
    for (QToolButton* previous : {ui.AdvToolButton1, ui.AdvToolButton3, ui.AdvToolButton5}) {
        describe(previous, QStringLiteral("Prethodni izveštaj"), QStringLiteral("Prikazuje prethodni izveštaj"));
    }
    for (QToolButton* next : {ui.AdvToolButton2, ui.AdvToolButton4, ui.AdvToolButton6}) {
        describe(next, QStringLiteral("Sledeći izveštaj"), QStringLiteral("Prikazuje sledeći izveštaj"));
    }
    describe(ui.Image2, QStringLiteral("Minimizuj"), QStringLiteral("Program će nastaviti sa radom u pozadini."));
    describe(ui.btnPodesavanja, QStringLiteral("Podešavanja"), QStringLiteral("Opcije vezane za rad programa"));
    describe(ui.btnIzlaz, QStringLiteral("Izlaz"), QStringLiteral("Završava rad programa"));
    describe(ui.indInternetStatus, QStringLiteral("Internet konekcija"), QStringLiteral("Stanje Internet konekcije"));
}

// Tab goes down each page, then to the buttons around the pages; hidden
// controls are passed over. The database updater's log grid, made later,
// takes updaterLogArea's place.
void setKeyboardOrder(const MainWindowWidgets& ui)
{
    const QList<QWidget*> order {ui.btnStart, ui.imgInfo, ui.cbShutDown, ui.lvStanje, ui.lvUpdProgData,
        ui.AdvToolButton1, ui.AdvToolButton2, ui.asgLog, ui.btnKopirajIzvestaj, ui.btnSacuvajZaPodrsku,
        ui.AdvToolButton3, ui.AdvToolButton4, ui.updaterLogArea, ui.AdvToolButton5, ui.AdvToolButton6, ui.Memo1,
        ui.btnPodesavanja, ui.Image2, ui.btnIzlaz};
    // Each step puts a widget right after the one before it, so the pairs must be taken from front
    // to back: 19 widgets make 18 calls. Qt links only widgets of the same window, which is why
    // this waits until the pages are in their stacks.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    }
}

} // namespace

// One arg call fills both places marked %1, so the text and the border always share the colour.
// The sheet goes on the countdown label alone and leaves the rest of the window free of style
// sheet work.
QString countdownStyle(const QColor& text)
{
    // The countdown's two colours are fixed, so it brings its own light ground.
    return QStringLiteral("color: %1; background: white; border: 1px solid %1; border-radius: 3px; "
                          "padding: 0 4px; font-weight: bold;")
        .arg(ThemeColours::css(text));
}

MainWindowWidgets buildMainWindowLayout(QWidget* window)
{
    window->setFixedSize(ClientWidth, ClientHeight);
    window->setFont(programFont());
    window->setAttribute(Qt::WA_StyledBackground);
    MainWindowWidgets ui;
    // The client area keeps its size; on a screen too small for it
    // ScreenFit puts it into a scroll area.
    ui.pnlClient = panel(window, "pnlClient", {0, 0, ClientWidth, ClientHeight});
    // The panel is fixed on its own, apart from the window, so it keeps the full client size even
    // if the window around it is made smaller.
    ui.pnlClient->setFixedSize(ClientWidth, ClientHeight);
    buildFrame(ui.pnlClient, ui);
    buildLeftPanel(ui.pnlClient, ui);
    buildRightPanel(ui.pnlClient, ui);
    // Both calls below use the members without checking them, so the three builders above have to
    // run first.
    describeControls(ui);
    setKeyboardOrder(ui);
    return ui;
}

} // namespace vz
