#include "app/TfrmVazaZezaduz.h"

#include "app/ProgramFont.h"

#include "app/BalloonHints.h"
#include "app/CircularProgress.h"
#include "app/Icons.h"
#include "app/RunLogGrid.h"
#include "app/TrayIcon.h"
#include "app/WindowDragger.h"
#include "config/CommandLine.h"
#include "config/DM.h"
#include "config/Parameters.h"
#include "config/SettingsApplier.h"
#include "discovery/check/UpdateCheck.h"
#include "discovery/connectivity/ConnectivityMonitor.h"
#include "logging/RemoteLog.h"
#include "logging/RunLog.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/RunLock.h"
#include "platform/WaitWithEvents.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/http/HttpClient.h"
#include "run/RunStages.h"
#include "run/controller/RunController.h"
#include "run/install/InstallRecovery.h"
#include "run/schedule/StartScheduler.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vz {

namespace {

constexpr int Strip = 5;
constexpr int TitleHeight = 45;
constexpr int LeftWidth = 195;
constexpr int InternetBandHeight = 53;
constexpr int BodyTop = Strip + TitleHeight;
constexpr int BodyHeight = TfrmVazaZezaduz::kClientHeight - BodyTop - Strip;
constexpr int RightLeft = Strip + LeftWidth;
constexpr int RightWidth = TfrmVazaZezaduz::kClientWidth - RightLeft - Strip;
constexpr int ShapeHeight = 26;
constexpr int PageWidth = RightWidth - 20;
constexpr int PageHeight = 432;

const char* const WindowStyle = R"(
QWidget#TfrmVazaZezaduz { background: #eef2f8; }
QWidget#ShaderTop, QWidget#ShaderBottom {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #143d73, stop:1 #3f78ba); }
QWidget#ShaderLeft, QWidget#ShaderRight {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #143d73, stop:1 #3f78ba); }
QWidget#pnlTitle { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1d4f91, stop:0.6 #4f86c6, stop:1 #8fb8e6); }
QLabel#lblTitle { color: white; font-size: 13pt; font-weight: bold; padding-left: 12px; }
QWidget#pnlLeft { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2c5f9e, stop:1 #173a66); }
QWidget#pnlLeft QLabel { color: white; background: transparent; }
QWidget#AdvShape1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #173a66, stop:1 #2c5f9e);
                    border-bottom: 1px solid #6fa3dc; }
QWidget#pnlInternet { background: #10294a; border-top: 1px solid #3f78ba; }
QWidget#pnlRight { background: #eef2f8; }
QWidget#AdvShape2 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #d4e0f0);
                    border-bottom: 1px solid #a9bfdc; }
QStackedWidget#PageCtrl > QWidget, QStackedWidget#PageLog > QWidget { background: #eef2f8; }
QLabel[heading="true"] { font-size: 11pt; font-weight: bold; color: #1d4f91; }
QLabel[error="true"] { color: red; font-weight: bold; }
QLabel[pathLabel="true"] { color: #4a4a4a; }
QPushButton#Image2, QPushButton#btnPodesavanja { border: none; background: transparent; }
QLabel#Label1 { color: #4a4a4a; background: transparent; }
QTreeWidget#lvUpdProgData QHeaderView { background: white; }
)";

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

QLabel* heading(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    QLabel* l = label(parent, name, text, geometry);
    l->setProperty("heading", true);
    return l;
}

QLabel* picture(QWidget* parent, const char* name, const QPixmap& pixmap, const QRect& geometry)
{
    QLabel* l = label(parent, name, QString(), geometry);
    l->setPixmap(pixmap);
    return l;
}

QWidget* panel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* w = named(new QWidget(parent), name);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setGeometry(geometry);
    return w;
}

QToolButton* pageButton(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(geometry);
    return b;
}

QPushButton* imageButton(QWidget* parent, const char* name, const QPixmap& pixmap, const QRect& geometry)
{
    auto* b = named(new QPushButton(parent), name);
    b->setIcon(QIcon(pixmap));
    b->setIconSize(pixmap.size());
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setGeometry(geometry);
    return b;
}

} // namespace

TfrmVazaZezaduz::TfrmVazaZezaduz(MainWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("TfrmVazaZezaduz"));
    setWindowTitle(QStringLiteral("VazaZezaduz"));
    setWindowIcon(Icons::application());
    setFixedSize(kClientWidth, kClientHeight);
    setFont(programFont());
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(WindowStyle));

    sleepTimer = named(new QTimer(this), "sleepTimer");
    sleepTimer->setInterval(60000);
    checkNetTimer = named(new QTimer(this), "checkNetTimer");
    checkNetTimer->setInterval(3000);
    StartTimer = named(new QTimer(this), "StartTimer");
    StartTimer->setInterval(1000);

    TrayIcon1 = named(new TrayIcon(m_services.tray, this), "TrayIcon1");
    m_dragger = new WindowDragger(this);
    m_balloonHints = new BalloonHints(this);
    LogFS = std::make_unique<RunLog>(m_services.clock, m_services.regional);

    buildFrame();
    buildLeftPanel();
    buildRightPanel();
    asgLog->setModel(&LogFS->model());
    attachDragSources();
    buildRunParts();
    connectHandlers();

    // The window sees keystrokes before its controls do; balloon hints are
    // shown for every control.
    qApp->installEventFilter(this);
    qApp->installEventFilter(m_balloonHints);
}

TfrmVazaZezaduz::~TfrmVazaZezaduz()
{
    FormClose();
}

void TfrmVazaZezaduz::buildFrame()
{
    ShaderTop = panel(this, "ShaderTop", {0, 0, kClientWidth, Strip});
    ShaderBottom = panel(this, "ShaderBottom", {0, kClientHeight - Strip, kClientWidth, Strip});
    ShaderLeft = panel(this, "ShaderLeft", {0, 0, Strip, kClientHeight});
    ShaderRight = panel(this, "ShaderRight", {kClientWidth - Strip, 0, Strip, kClientHeight});

    pnlTitle = panel(this, "pnlTitle", {Strip, Strip, kClientWidth - 2 * Strip, TitleHeight});
    lblTitle = label(pnlTitle, "lblTitle", QStringLiteral("Automatsko ažuriranje poslovnog sistema"),
        {0, 0, pnlTitle->width(), TitleHeight});
}

void TfrmVazaZezaduz::buildLeftPanel()
{
    pnlLeft = panel(this, "pnlLeft", {Strip, BodyTop, LeftWidth, BodyHeight});
    AdvShape1 = panel(pnlLeft, "AdvShape1", {0, 10, LeftWidth, 28});
    lblAkcije = htmlLabel(pnlLeft, "lblAkcije", QStringLiteral("<b>« Akcije       </b>"), {12, 13, 170, 22});

    const QString captions[] = {QStringLiteral("Provera sistema"), QStringLiteral("Preuzimanje novih verzija"),
        QStringLiteral("Ažuriranje baza"), QStringLiteral("Ažuriranje izveštaja"), QStringLiteral("Kraj")};
    QLabel** labels[] = {&lblAction1, &lblAction2, &lblAction3, &lblAction4, &lblAction5};
    const char* names[] = {"lblAction1", "lblAction2", "lblAction3", "lblAction4", "lblAction5"};
    for (int i = 0; i < 5; ++i) {
        *labels[i] = label(pnlLeft, names[i], captions[i], {34, kActionTop - BodyTop + i * kActionStep, 155, 20});
    }
    lblActionPointer = htmlLabel(pnlLeft, "lblActionPointer", QStringLiteral("<B>»</B>"), {18, 0, 14, 20});
    SetActionPointer(1);

    pnlInternet = panel(pnlLeft, "pnlInternet", {0, BodyHeight - InternetBandHeight, LeftWidth, InternetBandHeight});
    lblInternet = label(pnlInternet, "lblInternet", QStringLiteral("Internet konekcija"), {12, 17, 100, 20});
    indInternetStatus = label(pnlInternet, "indInternetStatus", QString(), {115, 14, 68, 24});
    indInternetStatus->setAlignment(Qt::AlignCenter);
}

void TfrmVazaZezaduz::buildRightPanel()
{
    pnlRight = panel(this, "pnlRight", {RightLeft, BodyTop, RightWidth, BodyHeight});
    AdvShape2 = panel(pnlRight, "AdvShape2", {0, 0, RightWidth, ShapeHeight});

    PageCtrl = named(new QStackedWidget(pnlRight), "PageCtrl");
    PageCtrl->setGeometry(10, ShapeHeight + 6, PageWidth, PageHeight);
    PageCtrl->addWidget(tabStart = named(buildStartPage(), "tabStart"));
    PageCtrl->addWidget(tabDownload = named(buildDownloadPage(), "tabDownload"));
    PageCtrl->addWidget(tabEnd = named(buildEndPage(), "tabEnd"));

    Image2 = imageButton(pnlRight, "Image2", Icons::minimize(16), {RightWidth - 22, 5, 16, 16});
    Image2->setToolTip(QStringLiteral("Minimizuj|Program će nastaviti sa radom u pozadini.|0"));
    btnPodesavanja = imageButton(pnlRight, "btnPodesavanja", Icons::settings(28), {10, BodyHeight - 42, 32, 32});
    btnPodesavanja->setToolTip(QStringLiteral("Podešavanja|Opcije vezane za rad programa|0"));
    btnPodesavanja->hide();
    btnIzlaz = named(new QPushButton(QStringLiteral("Izlaz"), pnlRight), "btnIzlaz");
    btnIzlaz->setGeometry(RightWidth - 95, BodyHeight - 38, 85, 27);
}

QWidget* TfrmVazaZezaduz::buildStartPage()
{
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    lblStartHeading = heading(
        page, "lblStartHeading", QStringLiteral("Procedura automatskog ažuriranja programa"), {10, 8, 456, 24});
    lblNapomena = htmlLabel(page, "lblNapomena",
        QStringLiteral("<b>Napomena:</b> Pre započinjanja akcije ažuriranja potrebno je da svi korisnici zatvore sve "
                       "programe poslovnog sistema <I>(Merkantor, Kelvara, ...). </I>Nakon toga kliknite na dugme "
                       "\"Start\"."),
        {10, 44, 456, 60});
    lblNapomena->setWordWrap(true);
    lblNapomena->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnStart = named(new QPushButton(QStringLiteral("Start"), page), "btnStart");
    btnStart->setGeometry(10, 118, 110, 32);
    btnStart->setEnabled(false);
    imgInfo = picture(page, "imgInfo", Icons::info(24), {132, 122, 24, 24});
    cbShutDown = named(new QCheckBox(QStringLiteral("Isključi računar nakon ažuriranja"), page), "cbShutDown");
    cbShutDown->setGeometry(10, 164, 300, 22);
    HTMLabel2 = htmlLabel(page, "HTMLabel2", QStringLiteral("Početak ažuriranja za:"), {10, 204, 150, 22});
    HTMLabel3 = label(page, "HTMLabel3", QStringLiteral("00:00:00"), {160, 204, 100, 22});
    HTMLabel3->setStyleSheet(QStringLiteral("color: rgb(0, 63, 125); font-weight: bold;"));
    imgStop1 = picture(page, "imgStop1", Icons::stop(32), {10, 248, 32, 32});
    lblStartError = label(page, "lblStartError", QString(), {50, 244, 416, 48});
    lblStartError->setProperty("error", true);
    lblStartError->setWordWrap(true);
    for (QWidget* hidden : {static_cast<QWidget*>(imgStop1), static_cast<QWidget*>(lblStartError),
             static_cast<QWidget*>(HTMLabel2), static_cast<QWidget*>(HTMLabel3), static_cast<QWidget*>(imgInfo)}) {
        hidden->hide();
    }
    return page;
}

QWidget* TfrmVazaZezaduz::buildDownloadPage()
{
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    lblDownloadHeading = heading(
        page, "lblDownloadHeading", QStringLiteral("Nove verzije programa dostupne za ažuriranje"), {10, 8, 456, 24});
    lvUpdProgData = named(new QTreeWidget(page), "lvUpdProgData");
    lvUpdProgData->setGeometry(10, 40, 456, 320);
    lvUpdProgData->setRootIsDecorated(false);
    lvUpdProgData->setItemsExpandable(false);
    lvUpdProgData->setSelectionMode(QAbstractItemView::SingleSelection);
    lvUpdProgData->setHeaderLabels({QStringLiteral("Fajl"), QStringLiteral("Verzija"), QStringLiteral("Status")});
    lvUpdProgData->header()->setStretchLastSection(false);
    lvUpdProgData->header()->setSectionsMovable(false);
    lvUpdProgData->setColumnWidth(0, 145);
    lvUpdProgData->setColumnWidth(1, 90);
    lvUpdProgData->setColumnWidth(2, 148);
    lvUpdProgData->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    lvUpdProgData->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    imgStop2 = picture(page, "imgStop2", Icons::stop(32), {10, 372, 32, 32});
    lblProveraError = label(page, "lblProveraError", QString(), {50, 368, 360, 48});
    lblProveraError->setProperty("error", true);
    lblProveraError->setWordWrap(true);
    imgStop2->hide();
    lblProveraError->hide();
    AdvCircularProgress1 = named(new CircularProgress(page), "AdvCircularProgress1");
    AdvCircularProgress1->setGeometry(PageWidth - 50, 372, 40, 40);
    return page;
}

QWidget* TfrmVazaZezaduz::buildLogPage(
    QLabel*& title, const QString& caption, QToolButton*& previous, QToolButton*& next)
{
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    title = heading(page, "", caption, {4, 2, PageWidth - 70, 22});
    previous = pageButton(page, QStringLiteral("<"), {PageWidth - 54, 2, 24, 22});
    next = pageButton(page, QStringLiteral(">"), {PageWidth - 28, 2, 24, 22});
    return page;
}

QWidget* TfrmVazaZezaduz::buildEndPage()
{
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    PageLog = named(new QStackedWidget(page), "PageLog");
    PageLog->setGeometry(0, 0, PageWidth, PageHeight);
    const QRect content(4, 44, PageWidth - 8, PageHeight - 48);

    tabLog = named(buildLogPage(lblLog, QStringLiteral("Izveštaj"), AdvToolButton1, AdvToolButton2), "tabLog");
    asgLog = named(new RunLogGrid(tabLog), "asgLog");
    asgLog->setGeometry(4, 28, PageWidth - 8, PageHeight - 32);
    AdvToolButton1->hide();
    AdvToolButton2->hide();

    tabUpdater
        = named(buildLogPage(lblUpdaterLog, QStringLiteral("\"Zovarir\" izveštaj"), AdvToolButton3, AdvToolButton4),
            "tabUpdater");
    lblUpdaterLogFile = label(tabUpdater, "lblUpdaterLogFile", QString(), {4, 26, PageWidth - 8, 16});
    lblUpdaterLogFile->setProperty("pathLabel", true);
    updaterLogArea = named(new QWidget(tabUpdater), "updaterLogArea");
    updaterLogArea->setGeometry(content);
    auto* areaLayout = new QVBoxLayout(updaterLogArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    Label1 = label(tabUpdater, "Label1", QStringLiteral("< Nema podataka za prikaz >"), content);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->hide();

    tabListografLog
        = named(buildLogPage(lblListografLog, QStringLiteral("\"Listograf\" izveštaj"), AdvToolButton5, AdvToolButton6),
            "tabListografLog");
    lblListografLogFile = label(tabListografLog, "lblListografLogFile", QString(), {4, 26, PageWidth - 8, 16});
    lblListografLogFile->setProperty("pathLabel", true);
    Memo1 = named(new QPlainTextEdit(tabListografLog), "Memo1");
    Memo1->setGeometry(content);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    lblLog->setObjectName(QStringLiteral("lblLog"));
    lblUpdaterLog->setObjectName(QStringLiteral("lblUpdaterLog"));
    lblListografLog->setObjectName(QStringLiteral("lblListografLog"));
    const char* buttonNames[]
        = {"AdvToolButton1", "AdvToolButton2", "AdvToolButton3", "AdvToolButton4", "AdvToolButton5", "AdvToolButton6"};
    QToolButton* buttons[]
        = {AdvToolButton1, AdvToolButton2, AdvToolButton3, AdvToolButton4, AdvToolButton5, AdvToolButton6};
    for (int i = 0; i < 6; ++i) {
        buttons[i]->setObjectName(QString::fromLatin1(buttonNames[i]));
    }

    PageLog->addWidget(tabLog);
    PageLog->addWidget(tabUpdater);
    PageLog->addWidget(tabListografLog);
    return page;
}

void TfrmVazaZezaduz::attachDragSources()
{
    for (QWidget* source : {pnlLeft, pnlRight, pnlTitle, static_cast<QWidget*>(lblTitle), ShaderLeft, ShaderBottom,
             ShaderTop, ShaderRight, static_cast<QWidget*>(lblAkcije), pnlInternet, static_cast<QWidget*>(lblInternet),
             static_cast<QWidget*>(indInternetStatus), AdvShape1, AdvShape2, static_cast<QWidget*>(PageCtrl), tabStart,
             tabDownload, tabEnd}) {
        m_dragger->attach(source);
    }
}

void TfrmVazaZezaduz::connectHandlers()
{
    connect(sleepTimer, &QTimer::timeout, this, &TfrmVazaZezaduz::sleepTimerTimer);
    connect(checkNetTimer, &QTimer::timeout, this, &TfrmVazaZezaduz::checkNetTimerTimer);
    connect(StartTimer, &QTimer::timeout, this, &TfrmVazaZezaduz::StartTimerTimer);
    connect(btnStart, &QPushButton::clicked, this, &TfrmVazaZezaduz::btnStartClick);
    connect(btnPodesavanja, &QPushButton::clicked, this, &TfrmVazaZezaduz::btnPodesavanjaClick);
    connect(btnIzlaz, &QPushButton::clicked, this, &TfrmVazaZezaduz::btnIzlazClick);
    connect(Image2, &QPushButton::clicked, this, &TfrmVazaZezaduz::Image2Click);
    connect(TrayIcon1, &TrayIcon::showRequested, this, &TfrmVazaZezaduz::Prikazi1Click);
    connect(TrayIcon1, &TrayIcon::doubleClicked, this, &TfrmVazaZezaduz::TrayIcon1DblClick);
    connect(TrayIcon1, &TrayIcon::exitRequested, this, &TfrmVazaZezaduz::Izlaz1Click);
    connect(m_dragger, &WindowDragger::pressed, this, &TfrmVazaZezaduz::ShaderMouseDown);
    connect(PageCtrl, &QStackedWidget::currentChanged, this, &TfrmVazaZezaduz::updateMinimizeImage);
    for (QToolButton* previous : {AdvToolButton1, AdvToolButton3, AdvToolButton5}) {
        connect(previous, &QToolButton::clicked, this, &TfrmVazaZezaduz::AdvToolButton1Click);
    }
    for (QToolButton* next : {AdvToolButton2, AdvToolButton4, AdvToolButton6}) {
        connect(next, &QToolButton::clicked, this, &TfrmVazaZezaduz::AdvToolButton2Click);
    }
    // Every row, whoever adds it, may bring a resident window back.
    connect(lvUpdProgData->model(), &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex& parent, int first, int last) {
            if (parent.isValid()) {
                return;
            }
            for (int row = first; row <= last; ++row) {
                lvUpdProgDataInsert();
            }
        });
}

bool TfrmVazaZezaduz::FormCreate()
{
    const auto fail = [this](const QString& message) {
        m_services.messages.showError(message);
        return false;
    };

    m_state = TMainState {};
    try {
        ParseCommandLine(BuildArgumentText(m_services.program.commandLine), m_state);
    } catch (const CommandLineError& error) {
        return fail(error.userMessage());
    }

    if (!m_parameters->LoadParameters(m_state)) {
        return fail(QStringLiteral("Učitavanje parametara programa nije uspelo! Program ne može nastavi sa radom."));
    }

    m_state.PingList = m_services.install.pingList();
    SetInternetStatus(false);

    PageCtrl->setCurrentIndex(0);
    PageLog->setCurrentIndex(0);

    if (!openRunLog()) {
        return false;
    }
    InstallRecovery::atStart(m_services.dm, m_services.regional, *LogFS, *m_runLock, m_state.LocalProgInfoList);
    // Started once the run log is open: the first check writes to it.
    m_connectivity->StartConnectivityWatch();

    m_startsHidden = m_state.SleepTimeout != -1 || m_state.StayRezident;
    if (m_startsHidden) {
        TrayIcon1->setVisible(true);
        if (m_state.SleepTimeout != -1) {
            sleepTimer->start();
        }
    }
    return true;
}

bool TfrmVazaZezaduz::openRunLog()
{
    const QStringList errors = LogFS->open(m_services.program.folder(), m_services.program.commandLine);
    for (const QString& error : errors) {
        m_services.messages.showError(error);
    }
    return errors.isEmpty();
}

void TfrmVazaZezaduz::showAtLoopStart()
{
    if (!m_startsHidden) {
        show();
    } else if (!TrayIcon1->hostsWindow()) {
        // No tray to come back from: the window waits minimised instead.
        showMinimized();
    }
}

void TfrmVazaZezaduz::SetInternetStatus(bool up)
{
    indInternetStatus->setText(up ? QStringLiteral("U redu") : QStringLiteral("Ne radi"));
    indInternetStatus->setStyleSheet(up ? QStringLiteral("background: rgb(81, 255, 81); color: black;")
                                        : QStringLiteral("background: rgb(255, 0, 0); color: white;"));
}

QLabel* TfrmVazaZezaduz::actionLabel(int stage) const
{
    switch (stage) {
    case 1:
        return lblAction1;
    case 2:
        return lblAction2;
    case 3:
        return lblAction3;
    case 4:
        return lblAction4;
    case 5:
        return lblAction5;
    default:
        return nullptr;
    }
}

void TfrmVazaZezaduz::SetActionPointer(int stage)
{
    if (const QLabel* target = actionLabel(stage)) {
        lblActionPointer->move(lblActionPointer->x(), target->y());
    }
    lblActionPointer->repaint();
}

bool TfrmVazaZezaduz::isHiddenInTray() const
{
    return TrayIcon1->isVisible() && (isHidden() || isMinimized());
}

void TfrmVazaZezaduz::hideIntoTray()
{
    if (TrayIcon1->hostsWindow()) {
        hide();
    } else {
        // Without a tray a hidden window could not be found again.
        showMinimized();
    }
}

void TfrmVazaZezaduz::restoreFromTray()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    TrayIcon1->setVisible(false);
}

void TfrmVazaZezaduz::hideTrayWhenWindowIsBack()
{
    // The window is either in the tray or on screen; a window brought back by
    // other means (the taskbar, where there is no tray) takes the icon away.
    if (TrayIcon1->isVisible() && isVisible() && !isMinimized()) {
        TrayIcon1->setVisible(false);
    }
}

void TfrmVazaZezaduz::Image2Click()
{
    if (!m_state.BaloonShowed) {
        TrayIcon1->setBalloonText(QStringLiteral("\"Vazazezaduz\" je minimizovan ovde."));
        m_state.BaloonShowed = true;
    } else {
        TrayIcon1->setBalloonText(QString());
    }
    MinimizeToTray(true, true);
}

void TfrmVazaZezaduz::MinimizeToTray(bool minimize, bool showBalloon)
{
    if (!minimize) {
        restoreFromTray();
        return;
    }
    hideIntoTray();
    if (m_state.StartDelaySecs > 0) {
        TrayIcon1->setPicture(TrayPicture::Pending);
    }
    TrayIcon1->setVisible(true);
    if (showBalloon) {
        TrayIcon1->showBalloon();
    }
}

void TfrmVazaZezaduz::Prikazi1Click()
{
    MinimizeToTray(false, false);
}

void TfrmVazaZezaduz::TrayIcon1DblClick()
{
    MinimizeToTray(false, false);
}

void TfrmVazaZezaduz::Izlaz1Click()
{
    close();
}

void TfrmVazaZezaduz::btnIzlazClick()
{
    if (!m_state.StayRezident) {
        close();
        return;
    }
    hideIntoTray();
    TrayIcon1->setVisible(true);
    PageCtrl->setCurrentIndex(0);
    LogFS->clearGrid();
}

void TfrmVazaZezaduz::lvUpdProgDataInsert()
{
    if (m_state.StayRezident && TrayIcon1->isVisible()) {
        Prikazi1Click();
    }
}

QTreeWidgetItem* TfrmVazaZezaduz::addUpdateListRow(const QString& file, const QString& version, const QString& status)
{
    auto* item = new QTreeWidgetItem(QStringList {file, version, status});
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
    lvUpdProgData->addTopLevelItem(item);
    return item;
}

void TfrmVazaZezaduz::ShaderMouseDown(const QPoint& globalPos)
{
    m_dragger->startMove(globalPos);
}

void TfrmVazaZezaduz::AdvToolButton1Click()
{
    if (PageLog->currentIndex() > 0) {
        PageLog->setCurrentIndex(PageLog->currentIndex() - 1);
    }
}

void TfrmVazaZezaduz::AdvToolButton2Click()
{
    if (PageLog->currentIndex() < PageLog->count() - 1) {
        PageLog->setCurrentIndex(PageLog->currentIndex() + 1);
    }
}

void TfrmVazaZezaduz::updateMinimizeImage()
{
    Image2->setVisible(PageCtrl->currentWidget() == tabStart);
    AdvShape2->update();
}

void TfrmVazaZezaduz::sleepTimerTimer()
{
    --m_state.SleepTimeout;
    if (m_state.SleepTimeout == 0) {
        sleepTimer->stop();
        MinimizeToTray(false, false);
    }
}

bool TfrmVazaZezaduz::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgInfo && event->type() == QEvent::MouseButtonDblClick) {
        imgInfoDblClick();
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        FormKeyDown(key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmVazaZezaduz::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_F1 && modifiers.testFlag(Qt::ShiftModifier) && !m_run->runInProgress()) {
        btnPodesavanja->show();
    }
}

void TfrmVazaZezaduz::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        if (const QScreen* display = screen()) {
            move(display->availableGeometry().center() - rect().center());
        }
    }
    hideTrayWhenWindowIsBack();
}

void TfrmVazaZezaduz::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        hideTrayWhenWindowIsBack();
    }
}

void TfrmVazaZezaduz::closeEvent(QCloseEvent* event)
{
    if (m_run->runInProgress() && !m_closingForRun) {
        // Closing now would empty the lists and close the log under the run;
        // the program ends once the run has returned.
        m_run->EndAfterRun();
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    emit closed();
}

void TfrmVazaZezaduz::FormClose()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    for (QTimer* timer : {sleepTimer, checkNetTimer, StartTimer}) {
        timer->stop();
    }
    // A check in progress is broken off; its result would find the window closing.
    m_check->Stop();
    AdvCircularProgress1->stop();
    TrayIcon1->setVisible(false);
    m_state.ClearProgInfoLists();
    m_state.PingList.clear();
    m_state.StartProcList.clear();
    LogFS->close();
}

void TfrmVazaZezaduz::buildRunParts()
{
    RunPlatform& platform = m_services.platform;
    m_parameters = std::make_unique<Parameters>(
        m_services.dm, m_services.settings, m_services.messages, m_services.install, m_services.regional);
    m_remoteSource = std::make_unique<ParametersRemoteLogSource>(*m_parameters);
    // The run waits for each report in turn, with the window still answering.
    m_remoteLog = std::make_unique<RemoteLog>(
        *m_remoteSource, platform.newHttpClient, &RemoteLog::blockingSleep, &RunWhileEventsFlow);
    m_scheduler = std::make_unique<StartScheduler>(m_state, m_services.clock);
    m_settingsApplier = std::make_unique<SettingsApplier>(m_services.dm, m_services.settings, *platform.autostart,
        m_services.messages, autostartCommand(m_services.program.filePath));
    m_stages = platform.stages(*this);
    m_runLock = std::make_unique<RunLock>(RunLock::lockFileFor(m_services.program.folder()));
    m_run = std::make_unique<RunController>(m_state, *this,
        RunControllerServices {*m_stages, *LogFS, m_services.dm, *m_scheduler, *platform.services, *platform.opener,
            *platform.power, m_services.messages, *m_runLock, [this](const QString& text) { SendRemoteLog(text); },
            m_services.program.filePath, m_services.regional});
    m_check = std::make_unique<UpdateCheck>(m_state, *this, *LogFS, m_services.dm, m_services.settings,
        m_services.clock, m_services.regional, platform.newHttpClient, m_services.install.trustedKeys,
        [this](const QString& text) { SendRemoteLog(text); });
    m_connectivity = std::make_unique<ConnectivityMonitor>(
        m_state, *this, *platform.probe, platform.pingers, *checkNetTimer, this);
}

bool TfrmVazaZezaduz::SendRemoteLog(const QString& text)
{
    // Network failures end inside; a CONFIG database that cannot be read is
    // the run's to hear of.
    return m_remoteLog->SendRemoteLog(text);
}

void TfrmVazaZezaduz::btnStartClick()
{
    m_run->btnStartClick();
}

void TfrmVazaZezaduz::PageCtrlChange()
{
    m_run->PageCtrlChange();
}

void TfrmVazaZezaduz::ReportStage(int stage)
{
    m_run->ReportStage(stage);
}

void TfrmVazaZezaduz::ShowStageError(bool show, const QString& text)
{
    m_run->ShowStageError(show, text);
}

void TfrmVazaZezaduz::RestartSelf()
{
    m_run->RestartSelf();
}

void TfrmVazaZezaduz::ShowLogNavigation(bool show)
{
    AdvToolButton1->setVisible(show);
    AdvToolButton2->setVisible(show);
}

void TfrmVazaZezaduz::ClearUpdateList()
{
    while (lvUpdProgData->topLevelItemCount() > 0) {
        delete lvUpdProgData->takeTopLevelItem(0);
    }
}

void TfrmVazaZezaduz::checkNetTimerTimer()
{
    m_connectivity->checkNetTimerTimer();
}

void TfrmVazaZezaduz::CheckForUpdates()
{
    m_check->CheckForUpdates();
}

void TfrmVazaZezaduz::ShowUpdateNotice()
{
    m_check->ShowUpdateNotice();
}

void TfrmVazaZezaduz::InsertWebMessage(const QString& text)
{
    m_check->InsertWebMessage(text);
}

void TfrmVazaZezaduz::StartTimerTimer()
{
    if (m_scheduler->StartTimerTimer() == TStartTickAction::StartRun) {
        StartTimer->stop();
        MinimizeToTray(false, false);
        btnStartClick();
        return;
    }
    showCountdown(m_scheduler->view());
}

void TfrmVazaZezaduz::btnPodesavanjaClick()
{
    // The run uses the paths the dialog would change.
    if (m_run->runInProgress()) {
        return;
    }
    if (m_services.platform.settingsDialog(this, m_state, *m_settingsApplier)) {
        ShowStageError(false, QString());
    }
    btnPodesavanja->hide();
}

void TfrmVazaZezaduz::imgInfoDblClick()
{
    AdvTaskDialog1.Execute(this);
}

TfrmVazaZezaduz::Page TfrmVazaZezaduz::currentPage() const
{
    if (PageCtrl->currentWidget() == tabStart) {
        return Page::Start;
    }
    return PageCtrl->currentWidget() == tabDownload ? Page::Download : Page::End;
}

void TfrmVazaZezaduz::setCurrentPage(Page page)
{
    switch (page) {
    case Page::Start:
        PageCtrl->setCurrentWidget(tabStart);
        break;
    case Page::Download:
        PageCtrl->setCurrentWidget(tabDownload);
        break;
    case Page::End:
        PageCtrl->setCurrentWidget(tabEnd);
        break;
    }
}

std::optional<TStartChoice> TfrmVazaZezaduz::askStartChoice()
{
    return m_services.platform.startDialog(this);
}

void TfrmVazaZezaduz::showStartError(bool show, const QString& text)
{
    imgStop1->setVisible(show);
    lblStartError->setText(show ? text : QString());
    lblStartError->setVisible(show);
}

void TfrmVazaZezaduz::showDownloadError(bool show, const QString& text)
{
    imgStop2->setVisible(show);
    lblProveraError->setText(show ? text : QString());
    lblProveraError->setVisible(show);
}

void TfrmVazaZezaduz::setExitEnabled(bool enabled)
{
    btnIzlaz->setEnabled(enabled);
    btnPodesavanja->setEnabled(enabled);
}

void TfrmVazaZezaduz::setStartEnabled(bool enabled)
{
    btnStart->setEnabled(enabled);
}

bool TfrmVazaZezaduz::startEnabled() const
{
    return btnStart->isEnabled();
}

void TfrmVazaZezaduz::setBusy(bool busy)
{
    if (busy) {
        AdvCircularProgress1->show();
        AdvCircularProgress1->start();
    } else {
        AdvCircularProgress1->stop();
        AdvCircularProgress1->hide();
    }
}

void TfrmVazaZezaduz::setCursorBusy(bool busy)
{
    if (busy == m_cursorBusy) {
        return;
    }
    m_cursorBusy = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void TfrmVazaZezaduz::hideNoDataLabel()
{
    Label1->hide();
}

void TfrmVazaZezaduz::clearInfoImage()
{
    imgInfo->setToolTip(QString());
    imgInfo->hide();
}

void TfrmVazaZezaduz::showInfoImage(const QString& hint, const QString& dialogContent)
{
    imgInfo->setToolTip(hint);
    AdvTaskDialog1.Content = dialogContent;
    imgInfo->show();
}

void TfrmVazaZezaduz::showCountdown(const TCountdownView& countdown)
{
    HTMLabel2->setVisible(countdown.Visible);
    HTMLabel3->setVisible(countdown.Visible);
    HTMLabel3->setText(countdown.Text);
    const TColorRgb color = ColorToRgb(countdown.FontColor);
    HTMLabel3->setStyleSheet(
        QStringLiteral("color: rgb(%1, %2, %3); font-weight: bold;").arg(color.red).arg(color.green).arg(color.blue));
}

void TfrmVazaZezaduz::startCountdownTimer()
{
    StartTimer->start();
}

bool TfrmVazaZezaduz::shutdownRequested() const
{
    return cbShutDown->isChecked();
}

void TfrmVazaZezaduz::closeWindow()
{
    if (m_closed) {
        return;
    }
    // The run's own close is its last step, not one to put off.
    const QScopedValueRollback<bool> byRun(m_closingForRun, true);
    close();
}

void TfrmVazaZezaduz::terminateApplication()
{
    m_terminating = true;
    emit terminationRequestedSignal();
}

void TfrmVazaZezaduz::addUpdateListRow(const QString& name, const QString& version)
{
    addUpdateListRow(name, version, QString());
}

void TfrmVazaZezaduz::repaintUpdateList()
{
    lvUpdProgData->viewport()->repaint();
}

bool TfrmVazaZezaduz::trayIconVisible() const
{
    return TrayIcon1->isVisible();
}

void TfrmVazaZezaduz::showTrayBalloon(const QString& text)
{
    TrayIcon1->setBalloonText(text);
    TrayIcon1->showBalloon();
}

bool TfrmVazaZezaduz::ApplicationTerminated() const
{
    return m_terminating || m_closed;
}

} // namespace vz
