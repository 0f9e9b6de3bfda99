#include "app/TfrmVazaZezaduz.h"

#include "run/RunText.h"

#include "app/BalloonHints.h"
#include "app/CircularProgress.h"
#include "app/EndPageActions.h"
#include "app/Icons.h"
#include "app/RunLogGrid.h"
#include "app/RunParts.h"
#include "app/ScreenFit.h"
#include "app/StartPageState.h"
#include "app/SupportFacts.h"
#include "app/WindowDragger.h"
#include "config/CommandLine.h"
#include "config/ConfigDatabase.h"
#include "config/Parameters.h"
#include "config/SettingsApplier.h"
#include "discovery/check/UpdateCheck.h"
#include "discovery/connectivity/CheckInterval.h"
#include "discovery/connectivity/ConnectivityMonitor.h"
#include "logging/RemoteLog.h"
#include "logging/RunLog.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/RunLock.h"
#include "run/controller/RunController.h"
#include "run/install/InstallRecovery.h"
#include "run/schedule/StartScheduler.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace vz {

namespace {

QString minimizedBalloonText()
{
    return QStringLiteral("\"Vazazezaduz\" je minimizovan ovde.");
}

constexpr int BalloonTimeoutMs = 2000;

// Returns its argument so that an object can be created, named and assigned in one expression. It
// works for timers as well as widgets.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TfrmVazaZezaduz::TfrmVazaZezaduz(MainWindowServices services, std::unique_ptr<TrayIcon> tray, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_services(std::move(services))
    , TrayIcon1(std::move(tray))
{
    setObjectName(QStringLiteral("TfrmVazaZezaduz"));
    setWindowTitle(QStringLiteral("VazaZezaduz"));
    setWindowIcon(Icons::application());

    sleepTimer = named(new QTimer(this), "sleepTimer");
    sleepTimer->setInterval(60000);
    checkNetTimer = named(new QTimer(this), "checkNetTimer");
    checkNetTimer->setInterval(checkIntervalMs(qgetenv(CheckIntervalVariable)));
    StartTimer = named(new QTimer(this), "StartTimer");
    StartTimer->setInterval(1000);

    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setHint(QStringLiteral("\"Tavrin\" vazazezaduz"));
    TrayIcon1->setBalloonTitle(QStringLiteral("Informacija"));
    TrayIcon1->setBalloonText(minimizedBalloonText());
    TrayIcon1->setBalloonTimeout(BalloonTimeoutMs);
    m_dragger = new WindowDragger(this);
    m_balloonHints = new BalloonHints(this);
    LogFS = std::make_unique<RunLog>(m_services.clock, m_services.regional);

    m_ui = buildMainWindowLayout(this);
    m_startError.emplace(m_ui.lblStartError, m_ui.imgStop1, startErrorRoomTop());
    m_downloadError.emplace(m_ui.lblProveraError, m_ui.imgStop2, downloadErrorRoomTop());
    setActionPointer(1);
    m_ui.asgLog->setModel(&LogFS->model());
    attachDragSources();
    m_parts = std::make_unique<RunParts>(*this, m_ui, *checkNetTimer);
    new EndPageActions(this, m_ui, *LogFS, [this] { return supportPackageContent(*this); });
    m_startPageState = new StartPageState(
        m_ui.lblCheckState, m_ui.lvStanje, m_services.regional, m_services.platform.newHttpClient, this);
    connectHandlers();

    // The window sees keystrokes before its controls do; balloon hints are
    // shown for every control.
    qApp->installEventFilter(this);
    qApp->installEventFilter(m_balloonHints);
}

TfrmVazaZezaduz::~TfrmVazaZezaduz()
{
    // A run still going (the program told to end) finishes before its state goes.
    m_parts->waitForRun();
    FormClose();
}

void TfrmVazaZezaduz::attachDragSources()
{
    for (QWidget* source : {m_ui.pnlLeft, m_ui.pnlRight, m_ui.pnlTitle, static_cast<QWidget*>(m_ui.lblTitle),
             m_ui.shaderLeft, m_ui.shaderBottom, m_ui.shaderTop, m_ui.shaderRight,
             static_cast<QWidget*>(m_ui.lblAkcije), m_ui.pnlInternet, static_cast<QWidget*>(m_ui.lblInternet),
             static_cast<QWidget*>(m_ui.indInternetStatus), m_ui.advShape1, m_ui.AdvShape2,
             static_cast<QWidget*>(m_ui.PageCtrl), m_ui.tabStart, m_ui.tabDownload, m_ui.tabEnd}) {
        m_dragger->attach(source);
    }
}

void TfrmVazaZezaduz::connectHandlers()
{
    connect(sleepTimer, &QTimer::timeout, this, &TfrmVazaZezaduz::sleepTimerTimer);
    connect(checkNetTimer, &QTimer::timeout, this, &TfrmVazaZezaduz::checkNetTimerTimer);
    connect(StartTimer, &QTimer::timeout, this, &TfrmVazaZezaduz::StartTimerTimer);
    connect(m_ui.btnStart, &QPushButton::clicked, this, &TfrmVazaZezaduz::btnStartClick);
    connect(m_ui.btnPodesavanja, &QPushButton::clicked, this, &TfrmVazaZezaduz::btnPodesavanjaClick);
    connect(m_ui.btnIzlaz, &QPushButton::clicked, this, &TfrmVazaZezaduz::btnIzlazClick);
    connect(m_ui.Image2, &QPushButton::clicked, this, &TfrmVazaZezaduz::Image2Click);
    connect(TrayIcon1.get(), &TrayIcon::showRequested, this, &TfrmVazaZezaduz::Prikazi1Click);
    connect(TrayIcon1.get(), &TrayIcon::doubleClicked, this, &TfrmVazaZezaduz::TrayIcon1DblClick);
    connect(TrayIcon1.get(), &TrayIcon::exitRequested, this, &TfrmVazaZezaduz::Izlaz1Click);
    connect(m_dragger, &WindowDragger::pressed, this, &TfrmVazaZezaduz::ShaderMouseDown);
    connect(m_ui.PageCtrl, &QStackedWidget::currentChanged, this, &TfrmVazaZezaduz::updateMinimizeImage);
    for (QToolButton* previous : {m_ui.AdvToolButton1, m_ui.AdvToolButton3, m_ui.AdvToolButton5}) {
        connect(previous, &QToolButton::clicked, this, &TfrmVazaZezaduz::AdvToolButton1Click);
    }
    for (QToolButton* next : {m_ui.AdvToolButton2, m_ui.AdvToolButton4, m_ui.AdvToolButton6}) {
        connect(next, &QToolButton::clicked, this, &TfrmVazaZezaduz::AdvToolButton2Click);
    }
    // Every row, whoever adds it, may bring a resident window back.
    connect(m_ui.lvUpdProgData->model(), &QAbstractItemModel::rowsInserted, this,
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
    return formCreateBeforeShow() && formCreateAfterShow();
}

bool TfrmVazaZezaduz::formCreateBeforeShow()
{
    m_loaded = {};
    m_offer = {};
    m_windowState = {};
    m_connectivity = {};
    try {
        ParseCommandLine(buildArgumentText(m_services.program.commandLine), m_loaded);
    } catch (const CommandLineError& error) {
        m_services.messages.showError(error.userMessage());
        return false;
    }
    SetInternetStatus(false);
    m_ui.PageCtrl->setCurrentIndex(0);
    m_ui.PageLog->setCurrentIndex(0);
    m_startsHidden = m_loaded.SleepTimeout != -1 || m_loaded.StayRezident;
    return true;
}

bool TfrmVazaZezaduz::formCreateAfterShow()
{
    if (!m_parts->parameters->LoadParameters(m_loaded, m_offer.LocalProgInfoList)) {
        m_services.messages.showError(
            QStringLiteral("Učitavanje parametara programa nije uspelo! Program ne može nastavi sa radom."));
        return false;
    }

    m_loaded.PingList = m_services.install.pingList();

    if (!LogFS->isOpen() && !openRunLog()) {
        return false;
    }
    InstallRecovery::atStart(m_services.dm, m_services.regional, *LogFS, *m_parts->runLock, m_offer.LocalProgInfoList);
    // Started once the run log is open: the first check writes to it.
    m_parts->connectivity->startConnectivityWatch();

    if (m_startsHidden) {
        TrayIcon1->setVisible(true);
        if (m_loaded.SleepTimeout != -1) {
            m_sleepSecsLeft = m_loaded.SleepTimeout;
            sleepTimer->start();
        }
    }
    m_created = true;
    return true;
}

void TfrmVazaZezaduz::echoUnavailable(const QString& reason)
{
    if (LogFS->isOpen()) {
        LogFS->AddLogEntry(QStringLiteral("Ping ne može da se pošalje (%1); stanje Internet konekcije se od sada "
                                          "uzima od sistema.")
                               .arg(reason),
            TLogKind::lkInfo);
    }
}

bool TfrmVazaZezaduz::idle() const
{
    // A check whose offer waits for Start is found again by the next instance;
    // one in flight, a run, a counted-down start or an open dialog is not.
    return m_created && !m_closed && !m_parts->run->runInProgress() && !m_parts->check->checkOutstanding()
        && !StartTimer->isActive() && QApplication::activeModalWidget() == nullptr;
}

bool TfrmVazaZezaduz::writeRunLogEntry(const QString& text, TLogKind kind)
{
    if (!LogFS->isOpen() && !openRunLog()) {
        return false;
    }
    // One line: the client's own text may bring line breaks of its own.
    LogFS->AddLogEntry(JoinLines(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), kind);
    return true;
}

// Runs the given step once the window has been drawn, so that long work does not begin behind an
// empty frame. Only one step is kept: a second call before the paint replaces the first.
void TfrmVazaZezaduz::afterFirstPaint(std::function<void()> then)
{
    // A window closed meanwhile (the program told to end) starts nothing more.
    auto unlessClosed = [this, then = std::move(then)] {
        if (!m_closed) {
            then();
        }
    };
    if (isVisible() && !isMinimized()) {
        m_afterFirstPaint = std::move(unlessClosed);
    } else {
        // A hidden or minimised window may never be painted, so waiting for paintEvent() could
        // wait for ever. The event loop runs the step instead.
        QTimer::singleShot(0, this, std::move(unlessClosed));
    }
}

void TfrmVazaZezaduz::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_afterFirstPaint) {
        // Queued: it runs once this paint has reached the screen.
        QTimer::singleShot(0, this, std::exchange(m_afterFirstPaint, {}));
    }
}

// Shows each problem in its own message box. A single one is enough to return false and end
// start-up.
bool TfrmVazaZezaduz::openRunLog()
{
    const QStringList errors = LogFS->open(m_services.program.logParentFolder(), m_services.program.commandLine);
    for (const QString& error : errors) {
        m_services.messages.showError(error);
    }
    return errors.isEmpty();
}

// A hidden start with a working tray shows nothing at all here, as FormCreateAfterShow() has
// already put up the icon.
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
    m_ui.indInternetStatus->setText(up ? QStringLiteral("U redu") : QStringLiteral("Ne radi"));
    m_ui.indInternetStatus->setStyleSheet(up ? QStringLiteral("background: rgb(81, 255, 81); color: black;")
                                             : QStringLiteral("background: rgb(255, 0, 0); color: black;"));
}

// Stages run from 1 to 5; any other number gives nullptr, which callers must check.
QLabel* TfrmVazaZezaduz::actionLabel(int stage) const
{
    switch (stage) {
    case 1:
        return m_ui.lblAction1;
    case 2:
        return m_ui.lblAction2;
    case 3:
        return m_ui.lblAction3;
    case 4:
        return m_ui.lblAction4;
    case 5:
        return m_ui.lblAction5;
    default:
        return nullptr;
    }
}

void TfrmVazaZezaduz::setActionPointer(int stage)
{
    if (const QLabel* target = actionLabel(stage)) {
        m_ui.lblActionPointer->move(m_ui.lblActionPointer->x(), target->y());
    }
    m_ui.lblActionPointer->repaint();
}

// Both conditions are needed: a window minimised to the taskbar without the icon does not count as
// being in the tray.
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
    // The minimised flag has to go first, or show() would bring the window back still minimised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // showEvent() may have removed the icon already. This line covers a window that was visible
    // all along and so gets no show event.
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
    if (!m_windowState.BaloonShowed) {
        TrayIcon1->setBalloonText(minimizedBalloonText());
        m_windowState.BaloonShowed = true;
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
    if (m_windowState.StartDelaySecs > 0) {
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
    if (!m_loaded.StayRezident) {
        close();
        return;
    }
    hideIntoTray();
    TrayIcon1->setVisible(true);
    m_ui.PageCtrl->setCurrentIndex(0);
    LogFS->clearGrid();
}

void TfrmVazaZezaduz::lvUpdProgDataInsert()
{
    if (m_loaded.StayRezident && TrayIcon1->isVisible()) {
        Prikazi1Click();
    }
}

// The tree owns the item once it is added. The returned pointer may be used to change the row
// until ClearUpdateList() deletes it.
QTreeWidgetItem* TfrmVazaZezaduz::addUpdateListRow(const QString& file, const QString& version, const QString& status)
{
    auto* item = new QTreeWidgetItem(QStringList {file, version, status});
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
    m_ui.lvUpdProgData->addTopLevelItem(item);
    return item;
}

void TfrmVazaZezaduz::ShaderMouseDown(const QPoint& globalPos)
{
    m_dragger->startMove(globalPos);
}

// Stops at the first page instead of wrapping round.
void TfrmVazaZezaduz::AdvToolButton1Click()
{
    if (m_ui.PageLog->currentIndex() > 0) {
        m_ui.PageLog->setCurrentIndex(m_ui.PageLog->currentIndex() - 1);
    }
}

// Stops at the last page: with three pages, index 2 stays 2.
void TfrmVazaZezaduz::AdvToolButton2Click()
{
    if (m_ui.PageLog->currentIndex() < m_ui.PageLog->count() - 1) {
        m_ui.PageLog->setCurrentIndex(m_ui.PageLog->currentIndex() + 1);
    }
}

// The minimise image belongs to the start page, so it is hidden on the other two.
void TfrmVazaZezaduz::updateMinimizeImage()
{
    m_ui.Image2->setVisible(m_ui.PageCtrl->currentWidget() == m_ui.tabStart);
    m_ui.AdvShape2->update();
}

void TfrmVazaZezaduz::sleepTimerTimer()
{
    --m_sleepSecsLeft;
    if (m_sleepSecsLeft == 0) {
        sleepTimer->stop();
        MinimizeToTray(false, false);
    }
}

bool TfrmVazaZezaduz::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_created && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            return true;
        default:
            break;
        }
    }
    if (watched == m_ui.imgInfo && event->type() == QEvent::MouseButtonDblClick) {
        imgInfoDblClick();
        return true;
    }
    if (watched == m_ui.imgInfo && event->type() == QEvent::KeyPress) {
        // The keyboard's way to the list of new versions.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            imgInfoDblClick();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        FormKeyDown(key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

// Shift+F1 reveals the settings button, except during a run. btnPodesavanjaClick() hides it again
// after use.
void TfrmVazaZezaduz::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_F1 && modifiers.testFlag(Qt::ShiftModifier) && !m_parts->run->runInProgress()) {
        m_ui.btnPodesavanja->show();
    }
}

void TfrmVazaZezaduz::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        ScreenFit::fitAndCentre(this, m_ui.pnlClient);
    }
    hideTrayWhenWindowIsBack();
}

// Restoring from the taskbar may arrive as a state change without a show event, so the tray rule
// is checked here as well.
void TfrmVazaZezaduz::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        hideTrayWhenWindowIsBack();
    }
}

void TfrmVazaZezaduz::closeEvent(QCloseEvent* event)
{
    if (m_parts->run->runInProgress() && !m_closingForRun) {
        // Closing now would empty the lists and close the log under the run;
        // the program ends once the run has returned.
        m_parts->run->endAfterRun();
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
    m_parts->check->stop();
    m_parts->connectivity->stop();
    m_ui.AdvCircularProgress1->stop();
    TrayIcon1->setVisible(false);
    m_offer.ClearProgInfoLists();
    m_loaded.PingList.clear();
    LogFS->close();
}

bool TfrmVazaZezaduz::runInProgress() const
{
    return m_parts->run->runInProgress();
}

const RunState& TfrmVazaZezaduz::runState() const
{
    return m_parts->run->state();
}

UpdateCheck& TfrmVazaZezaduz::updateCheck() const
{
    return *m_parts->check;
}

ConnectivityMonitor& TfrmVazaZezaduz::connectivityMonitor() const
{
    return *m_parts->connectivity;
}

void TfrmVazaZezaduz::SendRemoteLog(const QString& text)
{
    // Network failures end inside; a CONFIG database that cannot be read is
    // the caller's to hear of. The run's thread waits for each report in
    // turn; a report of the window's own (a failed check) is only queued
    // behind them, so the window never waits for the script.
    if (QThread::currentThread() == thread()) {
        m_parts->remoteLog->postRemoteLog(text);
    } else {
        m_parts->remoteLog->SendRemoteLog(text);
    }
}

void TfrmVazaZezaduz::btnStartClick()
{
    m_parts->run->btnStartClick();
}

void TfrmVazaZezaduz::PageCtrlChange()
{
    // The stages run only when btnStartClick starts them, on the run's thread.
    updateMinimizeImage();
}

void TfrmVazaZezaduz::ReportStage(int stage)
{
    m_parts->run->ReportStage(stage);
}

void TfrmVazaZezaduz::ShowStageError(bool show, const QString& text)
{
    m_parts->run->ShowStageError(show, text);
}

void TfrmVazaZezaduz::ShowLogNavigation(bool show)
{
    m_ui.AdvToolButton1->setVisible(show);
    m_ui.AdvToolButton2->setVisible(show);
}

// takeTopLevelItem() hands ownership back to the caller, so each item must be deleted here. Taking
// index 0 each time works because the remaining rows move up.
void TfrmVazaZezaduz::ClearUpdateList()
{
    while (m_ui.lvUpdProgData->topLevelItemCount() > 0) {
        delete m_ui.lvUpdProgData->takeTopLevelItem(0);
    }
}

void TfrmVazaZezaduz::checkNetTimerTimer()
{
    m_parts->connectivity->checkNetTimerTimer();
}

void TfrmVazaZezaduz::CheckForUpdates()
{
    // From Start pressed to the run's end the lists are the run's.
    if (m_parts->run->runInProgress()) {
        return;
    }
    m_parts->check->CheckForUpdates();
}

void TfrmVazaZezaduz::InsertWebMessage(const QString& text)
{
    m_parts->check->InsertWebMessage(text);
}

// Runs once a second while a delayed start is pending. The scheduler decides whether the time has
// come; otherwise only the countdown text is refreshed.
void TfrmVazaZezaduz::StartTimerTimer()
{
    if (m_parts->scheduler->StartTimerTimer() == TStartTickAction::StartRun) {
        // Stopped before the run begins, so that a later tick cannot start another one while
        // btnStartClick() is still at work.
        StartTimer->stop();
        MinimizeToTray(false, false);
        btnStartClick();
        return;
    }
    showCountdown(m_parts->scheduler->view());
}

void TfrmVazaZezaduz::btnPodesavanjaClick()
{
    // The run uses the paths the dialog would change.
    if (m_parts->run->runInProgress()) {
        return;
    }
    // The dialog is modal to this window, so the button cannot open a second one.
    // A run that began while it was open (the delayed start) keeps the
    // settings it started with: OK waits for its end, the edits kept.
    const auto refusal = [this] {
        return m_parts->run->runInProgress() ? QStringLiteral("Ažuriranje je u toku: izmene nisu sačuvane, ali su "
                                                              "zadržane. Pritisnite „U redu” kada se završi.")
                                             : QString();
    };
    m_services.platform.settingsDialog(this, SettingsDialogValues::fromState(m_loaded), refusal,
        [this](const std::optional<SettingsDialogValues>& values) {
            m_ui.btnPodesavanja->hide();
            if (values && m_parts->settingsApplier->apply(m_loaded, *values)) {
                ShowStageError(false, QString());
            }
        });
}

void TfrmVazaZezaduz::imgInfoDblClick()
{
    m_infoDialog.Execute(this);
}

// Whatever is neither the start nor the download page is reported as End.
TfrmVazaZezaduz::Page TfrmVazaZezaduz::currentPage() const
{
    if (m_ui.PageCtrl->currentWidget() == m_ui.tabStart) {
        return Page::Start;
    }
    return m_ui.PageCtrl->currentWidget() == m_ui.tabDownload ? Page::Download : Page::End;
}

void TfrmVazaZezaduz::setCurrentPage(Page page)
{
    switch (page) {
    case Page::Start:
        m_ui.PageCtrl->setCurrentWidget(m_ui.tabStart);
        break;
    case Page::Download:
        m_ui.PageCtrl->setCurrentWidget(m_ui.tabDownload);
        break;
    case Page::End:
        m_ui.PageCtrl->setCurrentWidget(m_ui.tabEnd);
        break;
    }
}

void TfrmVazaZezaduz::askStartChoice(std::function<void(std::optional<TStartChoice>)> answered)
{
    m_services.platform.startDialog(this, std::move(answered));
}

int TfrmVazaZezaduz::startErrorRoomTop() const
{
    const QWidget* above = m_ui.HTMLabel2->isVisibleTo(m_ui.tabStart) ? static_cast<QWidget*>(m_ui.HTMLabel2)
                                                                      : static_cast<QWidget*>(m_ui.cbShutDown);
    return above->geometry().bottom() + 4;
}

int TfrmVazaZezaduz::downloadErrorRoomTop() const
{
    const bool figures
        = m_ui.lblDownloadFigures->isVisibleTo(m_ui.tabDownload) && !m_ui.lblDownloadFigures->text().isEmpty();
    return figures ? m_ui.lblDownloadFigures->geometry().bottom() + 4 : m_ui.lblDownloadFigures->y();
}

void TfrmVazaZezaduz::showStartError(bool show, const QString& text)
{
    m_startError->show(show, text, startErrorRoomTop());
}

void TfrmVazaZezaduz::showDownloadError(bool show, const QString& text)
{
    m_downloadError->show(show, text, downloadErrorRoomTop());
}

// Covers the settings button as well as the exit button; the two are switched together.
void TfrmVazaZezaduz::setExitEnabled(bool enabled)
{
    m_ui.btnIzlaz->setEnabled(enabled);
    m_ui.btnPodesavanja->setEnabled(enabled);
}

void TfrmVazaZezaduz::setStartEnabled(bool enabled)
{
    m_ui.btnStart->setEnabled(enabled);
}

bool TfrmVazaZezaduz::startEnabled() const
{
    return m_ui.btnStart->isEnabled();
}

void TfrmVazaZezaduz::setBusy(bool busy)
{
    if (busy) {
        m_ui.AdvCircularProgress1->show();
        m_ui.AdvCircularProgress1->start();
    } else {
        m_ui.AdvCircularProgress1->stop();
        m_ui.AdvCircularProgress1->hide();
    }
}

// Qt keeps override cursors on a stack. The flag pairs each set with one restore: after true,
// true, false the normal cursor is back, whereas two sets and one restore would leave the wait
// cursor on.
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
    m_ui.Label1->hide();
}

void TfrmVazaZezaduz::clearInfoImage()
{
    m_ui.imgInfo->setToolTip(QString());
    m_ui.imgInfo->hide();
}

void TfrmVazaZezaduz::showInfoImage(const QString& hint, const QString& dialogContent)
{
    m_ui.imgInfo->setToolTip(hint);
    m_infoDialog.content = dialogContent;
    m_ui.imgInfo->show();
}

void TfrmVazaZezaduz::showCountdown(const TCountdownView& countdown)
{
    m_ui.HTMLabel2->setVisible(countdown.visible);
    m_ui.HTMLabel3->setVisible(countdown.visible);
    m_ui.HTMLabel3->setText(countdown.text);
    const TColorRgb color = colorToRgb(countdown.fontColor);
    m_ui.HTMLabel3->setStyleSheet(countdownStyle(QColor(color.red, color.green, color.blue)));
}

void TfrmVazaZezaduz::startCountdownTimer()
{
    StartTimer->start();
}

bool TfrmVazaZezaduz::shutdownRequested() const
{
    return m_ui.cbShutDown->isChecked();
}

// Lets the run close the window although runInProgress() may still be true: closeEvent() sees the
// flag and does not postpone. The rollback resets the flag however close() is left.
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
    // Set before the signal, so a receiver that asks ApplicationTerminated() gets true.
    m_terminating = true;
    emit terminationRequestedSignal();
}

// Adds a row whose status column is still empty.
void TfrmVazaZezaduz::addUpdateListRow(const QString& name, const QString& version)
{
    addUpdateListRow(name, version, QString());
}

void TfrmVazaZezaduz::repaintUpdateList()
{
    // The rows are painted on the viewport, not on the tree widget itself, and repaint() draws
    // them without waiting for the event loop.
    m_ui.lvUpdProgData->viewport()->repaint();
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

bool TfrmVazaZezaduz::applicationTerminated() const
{
    return m_terminating || m_closed;
}

void TfrmVazaZezaduz::showCheckState(const TCheckState& state)
{
    m_startPageState->show(state);
}

} // namespace vz
