#include "app/TfrmVazaZezaduz.h"

#include "app/Icons.h"
#include "app/RunLogGrid.h"
#include "app/TrayIcon.h"
#include "config/DM.h"
#include "config/Parameters.h"
#include "logging/RunLog.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "shell/CommandLine.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

namespace vz {

namespace {

constexpr int ClientWidth = 701;
constexpr int ClientHeight = 570;
constexpr int Strip = 5;
constexpr int TitleHeight = 45;
constexpr int LeftWidth = 195;
constexpr int ActionTop = 103;
constexpr int ActionStep = 34;
constexpr int InternetBandHeight = 53;

const char* const WindowStyle = R"(
QWidget#TfrmVazaZezaduz { background: #eef2f8; }
QWidget#strip { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1d4f91, stop:1 #4f86c6); }
QLabel#titleBand { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1d4f91, stop:1 #6fa3dc);
                   color: white; font-size: 13pt; font-weight: bold; padding-left: 12px; }
QWidget#leftPanel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2c5f9e, stop:1 #173a66); }
QWidget#leftPanel QLabel { color: white; }
QLabel#internetBand { background: #10294a; }
QLabel#pageHeading { font-size: 11pt; font-weight: bold; color: #1d4f91; }
QLabel#errorText { color: red; font-weight: bold; }
QPushButton#imageButton { border: none; background: transparent; }
)";

QLabel* label(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

QLabel* picture(QWidget* parent, const QPixmap& pixmap, const QRect& geometry)
{
    auto* l = new QLabel(parent);
    l->setPixmap(pixmap);
    l->setGeometry(geometry);
    return l;
}

QWidget* strip(QWidget* parent, const QRect& geometry)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("strip"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setGeometry(geometry);
    return w;
}

} // namespace

TfrmVazaZezaduz::TfrmVazaZezaduz(MainWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_services(std::move(services))
{
    setObjectName(QStringLiteral("TfrmVazaZezaduz"));
    setWindowTitle(QStringLiteral("VazaZezaduz"));
    setWindowIcon(Icons::application());
    setFixedSize(ClientWidth, ClientHeight);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(WindowStyle));

    sleepTimer = new QTimer(this);
    sleepTimer->setInterval(60000);
    checkNetTimer = new QTimer(this);
    checkNetTimer->setInterval(3000);
    StartTimer = new QTimer(this);
    StartTimer->setInterval(1000);
    connect(sleepTimer, &QTimer::timeout, this, &TfrmVazaZezaduz::sleepTimerTimer);

    TrayIcon1 = new TrayIcon(this);
    LogFS = std::make_unique<RunLog>(m_services.clock, m_services.regional);
    buildLayout();
    asgLog->setModel(&LogFS->model());

    connect(btnIzlaz, &QPushButton::clicked, this, &TfrmVazaZezaduz::btnIzlazClick);

    // The window sees keystrokes before its controls do.
    qApp->installEventFilter(this);
}

TfrmVazaZezaduz::~TfrmVazaZezaduz()
{
    FormClose();
}

void TfrmVazaZezaduz::buildLayout()
{
    strip(this, {0, 0, ClientWidth, Strip});
    strip(this, {0, ClientHeight - Strip, ClientWidth, Strip});
    strip(this, {0, 0, Strip, ClientHeight});
    strip(this, {ClientWidth - Strip, 0, Strip, ClientHeight});

    lblTitle = label(this, QStringLiteral("Automatsko ažuriranje poslovnog sistema"),
                     {Strip, Strip, ClientWidth - 2 * Strip, TitleHeight});
    lblTitle->setObjectName(QStringLiteral("titleBand"));

    const int bodyTop = Strip + TitleHeight;
    const int bodyHeight = ClientHeight - bodyTop - Strip;
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("leftPanel"));
    left->setAttribute(Qt::WA_StyledBackground);
    left->setGeometry(Strip, bodyTop, LeftWidth, bodyHeight);
    auto* heading = label(left, QStringLiteral("<b>« Akcije       </b>"), {12, 16, 170, 24});
    heading->setTextFormat(Qt::RichText);
    const std::array<QString, 5> actions{QStringLiteral("Provera sistema"), QStringLiteral("Preuzimanje novih verzija"),
                                         QStringLiteral("Ažuriranje baza"), QStringLiteral("Ažuriranje izveštaja"),
                                         QStringLiteral("Kraj")};
    for (size_t i = 0; i < actions.size(); ++i) {
        lblAction[i] = label(left, actions[i], {34, ActionTop - bodyTop + static_cast<int>(i) * ActionStep, 155, 20});
    }
    lblActionPointer = label(left, QStringLiteral("<B>»</B>"), {18, lblAction[0]->y(), 14, 20});
    lblActionPointer->setTextFormat(Qt::RichText);
    auto* band = label(left, QString(), {0, bodyHeight - InternetBandHeight, LeftWidth, InternetBandHeight});
    band->setObjectName(QStringLiteral("internetBand"));
    label(left, QStringLiteral("Internet konekcija"), {12, bodyHeight - InternetBandHeight + 16, 100, 20});
    indInternetStatus = label(left, QString(), {115, bodyHeight - InternetBandHeight + 14, 66, 24});
    indInternetStatus->setAlignment(Qt::AlignCenter);

    auto* right = new QWidget(this);
    const int rightLeft = Strip + LeftWidth;
    right->setGeometry(rightLeft, bodyTop, ClientWidth - rightLeft - Strip, bodyHeight);
    PageCtrl = new QStackedWidget(right);
    PageCtrl->setGeometry(10, 24, right->width() - 20, bodyHeight - 70);
    PageCtrl->addWidget(tabStart = buildStartPage());
    PageCtrl->addWidget(tabDownload = buildDownloadPage());
    PageCtrl->addWidget(tabEnd = buildEndPage());

    Image2 = new QPushButton(right);
    Image2->setObjectName(QStringLiteral("imageButton"));
    Image2->setIcon(QIcon(Icons::minimize(16)));
    Image2->setGeometry(right->width() - 22, 4, 16, 16);
    Image2->setToolTip(QStringLiteral("Minimizuj|Program će nastaviti sa radom u pozadini.|0"));
    btnPodesavanja = new QPushButton(right);
    btnPodesavanja->setObjectName(QStringLiteral("imageButton"));
    btnPodesavanja->setIcon(QIcon(Icons::settings(28)));
    btnPodesavanja->setIconSize({28, 28});
    btnPodesavanja->setGeometry(10, bodyHeight - 40, 32, 32);
    btnPodesavanja->setToolTip(QStringLiteral("Podešavanja|Opcije vezane za rad programa|0"));
    btnPodesavanja->hide();
    btnIzlaz = new QPushButton(QStringLiteral("Izlaz"), right);
    btnIzlaz->setGeometry(right->width() - 95, bodyHeight - 38, 85, 27);
}

QWidget* TfrmVazaZezaduz::buildStartPage()
{
    auto* page = new QWidget;
    auto* heading = label(page, QStringLiteral("Procedura automatskog ažuriranja programa"), {10, 10, 460, 24});
    heading->setObjectName(QStringLiteral("pageHeading"));
    auto* note = label(page,
                       QStringLiteral("<b>Napomena:</b> Pre započinjanja akcije ažuriranja potrebno je da svi korisnici "
                                      "zatvore sve programe poslovnog sistema <I>(Merkantor, Kelvara, ...). </I>Nakon toga "
                                      "kliknite na dugme \"Start\"."),
                       {10, 50, 450, 70});
    note->setTextFormat(Qt::RichText);
    note->setWordWrap(true);
    btnStart = new QPushButton(QStringLiteral("Start"), page);
    btnStart->setGeometry(10, 140, 110, 32);
    btnStart->setEnabled(false);
    cbShutDown = new QCheckBox(QStringLiteral("Isključi računar nakon ažuriranja"), page);
    cbShutDown->setGeometry(10, 185, 300, 22);
    imgStop1 = picture(page, Icons::stop(32), {10, 240, 32, 32});
    lblStartError = label(page, QString(), {50, 236, 410, 44});
    lblStartError->setObjectName(QStringLiteral("errorText"));
    lblStartError->setWordWrap(true);
    lblCountdownCaption = label(page, QStringLiteral("Početak ažuriranja za:"), {10, 300, 150, 22});
    lblCountdown = label(page, QStringLiteral("00:00:00"), {160, 300, 100, 22});
    imgInfo = picture(page, Icons::info(24), {440, 140, 24, 24});
    for (QWidget* hidden : std::initializer_list<QWidget*>{imgStop1, lblStartError, lblCountdownCaption, lblCountdown, imgInfo}) {
        hidden->hide();
    }
    return page;
}

QWidget* TfrmVazaZezaduz::buildDownloadPage()
{
    auto* page = new QWidget;
    auto* heading = label(page, QStringLiteral("Nove verzije programa dostupne za ažuriranje"), {10, 10, 460, 24});
    heading->setObjectName(QStringLiteral("pageHeading"));
    lvUpdProgData = new QTreeWidget(page);
    lvUpdProgData->setGeometry(10, 44, 395, 300);
    lvUpdProgData->setRootIsDecorated(false);
    lvUpdProgData->setHeaderLabels({QStringLiteral("Fajl"), QStringLiteral("Verzija"), QStringLiteral("Status")});
    lvUpdProgData->setColumnWidth(0, 145);
    lvUpdProgData->setColumnWidth(1, 90);
    lvUpdProgData->setColumnWidth(2, 148);
    lvUpdProgData->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    lvUpdProgData->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    imgStop2 = picture(page, Icons::stop(32), {10, 360, 32, 32});
    lblProveraError = label(page, QString(), {50, 356, 410, 44});
    lblProveraError->setObjectName(QStringLiteral("errorText"));
    lblProveraError->setWordWrap(true);
    imgStop2->hide();
    lblProveraError->hide();
    return page;
}

QWidget* TfrmVazaZezaduz::buildEndPage()
{
    auto* page = new QWidget;
    PageLog = new QStackedWidget(page);
    PageLog->setGeometry(0, 0, 476, 420);
    auto* tabLog = new QWidget;
    auto* title = label(tabLog, QStringLiteral("Izveštaj"), {4, 2, 300, 22});
    title->setObjectName(QStringLiteral("pageHeading"));
    asgLog = new RunLogGrid(tabLog);
    asgLog->setGeometry(4, 26, 468, 390);
    PageLog->addWidget(tabLog);
    return page;
}

bool TfrmVazaZezaduz::FormCreate()
{
    const auto fail = [this](const QString& message) {
        m_services.messages.showError(message);
        return false;
    };

    m_state = TMainState{};
    try {
        ParseCommandLine(BuildArgumentText(m_services.program.commandLine), m_state);
    } catch (const CommandLineError& error) {
        return fail(error.userMessage());
    }

    Parameters parameters(m_services.dm, m_services.settings, m_services.messages, m_services.install, m_services.regional);
    if (!parameters.LoadParameters(m_state)) {
        return fail(QStringLiteral("Učitavanje parametara programa nije uspelo! Program ne može nastavi sa radom."));
    }

    m_state.PingList = m_services.install.pingList();
    SetInternetStatus(false);

    PageCtrl->setCurrentIndex(0);
    PageLog->setCurrentIndex(0);

    if (!openRunLog()) {
        return false;
    }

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

void TfrmVazaZezaduz::SetInternetStatus(bool up)
{
    indInternetStatus->setText(up ? QStringLiteral("U redu") : QStringLiteral("Ne radi"));
    indInternetStatus->setStyleSheet(up ? QStringLiteral("background: rgb(81, 255, 81); color: black;")
                                        : QStringLiteral("background: rgb(255, 0, 0); color: white;"));
}

void TfrmVazaZezaduz::btnIzlazClick()
{
    if (!m_state.StayRezident) {
        close();
        return;
    }
    hide();
    TrayIcon1->setVisible(true);
    PageCtrl->setCurrentIndex(0);
    LogFS->clearGrid();
}

void TfrmVazaZezaduz::sleepTimerTimer()
{
    --m_state.SleepTimeout;
    if (m_state.SleepTimeout == 0) {
        sleepTimer->stop();
        TrayIcon1->setVisible(false);
        show();
    }
}

bool TfrmVazaZezaduz::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        FormKeyDown(key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmVazaZezaduz::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_F1 && modifiers.testFlag(Qt::ShiftModifier)) {
        btnPodesavanja->show();
    }
}

void TfrmVazaZezaduz::closeEvent(QCloseEvent* event)
{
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
    m_state.ClearProgInfoLists();
    m_state.PingList.clear();
    m_state.StartProcList.clear();
    LogFS->close();
}

} // namespace vz
