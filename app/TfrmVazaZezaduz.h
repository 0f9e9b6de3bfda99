#pragma once

#include "app/ErrorTextFit.h"
#include "app/MainWindowLayout.h"
#include "app/MainWindowServices.h"
#include "app/TaskDialog.h"
#include "app/TrayIcon.h"
#include "config/LoadedSettings.h"
#include "discovery/WindowState.h"
#include "discovery/check/UpdateCheckView.h"
#include "discovery/connectivity/ConnectivityState.h"
#include "discovery/connectivity/ConnectivityView.h"
#include "logging/TLogKind.h"
#include "run/controller/RunView.h"
#include "support/UpdateOffer.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QTreeWidgetItem;

namespace vz {

class BalloonHints;
class StartPageState;
class RunLog;
class RunParts;
struct RunState;
class UpdateCheck;
class ConnectivityMonitor;
class WindowDragger;

// The main window: owns the shared state, the run log and the timers; its
// handlers call into the subsystems. Frameless: it draws its own title band
// and frame, is dragged by its panels and hides into the tray.
class TfrmVazaZezaduz : public QWidget, public RunView, public UpdateCheckView, public ConnectivityView {
    Q_OBJECT

public:
    // The tray icon is the window's own from here on.
    TfrmVazaZezaduz(MainWindowServices services, std::unique_ptr<TrayIcon> tray, QWidget* parent = nullptr);
    ~TfrmVazaZezaduz() override;

    // The start-up sequence. False when start-up failed: the failure was shown
    // and the program is to end. The same as formCreateBeforeShow followed by
    // formCreateAfterShow.
    bool FormCreate();
    // What the window's first paint depends on: the command line (and with it
    // whether the window shows at all), the indicator and the first pages.
    bool formCreateBeforeShow();
    // The rest, which may follow the first paint: the parameters from the
    // CONFIG database, the run log, the recovery of a killed installation and
    // the connectivity watch. Until it has succeeded the window takes no mouse
    // or key input, so nothing can start on parameters not yet loaded.
    bool formCreateAfterShow();
    // Writes one run log entry, opening the run log first when start-up has
    // not yet (a resident start waiting for the CONFIG database). False when
    // the run log cannot be opened (shown), and start-up is to end.
    bool writeRunLogEntry(const QString& text, TLogKind kind);
    // No run, no check in flight, no delayed start and no dialog: the program
    // may end and start again without anything lost.
    bool idle() const;
    // Calls `then` from the event loop once the window has been painted for
    // the first time; when it is not shown normally (hidden in the tray or
    // minimised) as soon as the loop runs; not at all once the window has
    // been closed. Call after showAtLoopStart.
    void afterFirstPaint(std::function<void()> then);
    // formCreateAfterShow has succeeded.
    bool created() const { return m_created; }
    // Whether the window is to stay hidden (in the tray) when the loop starts.
    bool startsHidden() const { return m_startsHidden; }
    // Shows the window as start-up decided: normally, or not at all for a
    // hidden start (minimised where the desktop has no tray).
    void showAtLoopStart();

    // The records the window keeps for the parts behind it, each written by
    // one of them on the window's thread (see docs/ARCHITECTURE.md).
    LoadedSettings& settings() { return m_loaded; }
    const LoadedSettings& settings() const { return m_loaded; }
    UpdateOffer& offer() { return m_offer; }
    const UpdateOffer& offer() const { return m_offer; }
    WindowState& ownState() { return m_windowState; }
    const WindowState& ownState() const { return m_windowState; }
    ConnectivityState& connectivity() { return m_connectivity; }
    const ConnectivityState& connectivity() const { return m_connectivity; }
    // The run's own state; for a look while no run goes on.
    const RunState& runState() const;
    RunLog* runLog() const { return LogFS.get(); }
    WindowDragger& dragger() const { return *m_dragger; }
    BalloonHints& balloonHints() const { return *m_balloonHints; }
    // The window is out of the user's way and the tray icon is shown: hidden,
    // or minimised where the desktop has no tray.
    bool isHiddenInTray() const;

    void sleepTimerTimer();
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void FormClose();
    void SetInternetStatus(bool up) override;

    // Puts lblActionPointer left of the label of the stage (1 to 5); any
    // other value leaves it where it is. Repaints it in either case.
    void setActionPointer(int stage) override;
    QLabel* actionLabel(int stage) const;

    // The run (run controller) and the checks that lead to it.
    void btnStartClick() override;
    void PageCtrlChange();
    void ReportStage(int stage);
    void ShowStageError(bool show, const QString& text) override;
    void ShowLogNavigation(bool show) override;
    void ClearUpdateList() override;
    void checkNetTimerTimer();
    void CheckForUpdates() override;
    void InsertWebMessage(const QString& text);
    void StartTimerTimer();
    void btnPodesavanjaClick();
    void imgInfoDblClick();
    // Best effort: never raises, shows nothing.
    void SendRemoteLog(const QString& text);

    ConfigDatabase& dataModule() const { return m_services.dm; }
    const MainWindowServices& services() const { return m_services; }
    UpdateCheck& updateCheck() const;
    ConnectivityMonitor& connectivityMonitor() const;
    bool terminationRequested() const { return m_terminating; }
    // From the moment Start is pressed until the run's end has been handled.
    bool runInProgress() const;

    // RunView
    Page currentPage() const override;
    void setCurrentPage(Page page) override;
    void askStartChoice(std::function<void(std::optional<TStartChoice>)> answered) override;
    void showStartError(bool show, const QString& text) override;
    void showDownloadError(bool show, const QString& text) override;
    void updateMinimizeImage() override;
    void setExitEnabled(bool enabled) override;
    void setStartEnabled(bool enabled) override;
    void setBusy(bool busy) override;
    void setCursorBusy(bool busy) override;
    void hideNoDataLabel() override;
    void clearInfoImage() override;
    void showCountdown(const TCountdownView& countdown) override;
    void startCountdownTimer() override;
    bool shutdownRequested() const override;
    void closeWindow() override;
    void terminateApplication() override;

    // UpdateCheckView
    bool startEnabled() const override;
    void addUpdateListRow(const QString& name, const QString& version) override;
    void repaintUpdateList() override;
    void showInfoImage(const QString& hint, const QString& dialogContent) override;
    bool trayIconVisible() const override;
    void showTrayBalloon(const QString& text) override;
    void showCheckState(const TCheckState& state) override;

    // ConnectivityView
    bool applicationTerminated() const override;
    void echoUnavailable(const QString& reason) override;

    void Image2Click();
    void MinimizeToTray(bool minimize, bool showBalloon);
    void Prikazi1Click();
    void TrayIcon1DblClick();
    void btnIzlazClick() override;

    // Adds a row to lvUpdProgData (the Status column centred like Verzija);
    // lvUpdProgDataInsert runs for every row added, however it is added.
    QTreeWidgetItem* addUpdateListRow(const QString& file, const QString& version, const QString& status);

    // The dialog behind the info image, for what it is to show.
    const TaskDialog& infoDialog() const { return m_infoDialog; }

signals:
    void closed();
    // The program is to end once control is back in its main loop.
    void terminationRequestedSignal();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Izlaz1Click();
    void lvUpdProgDataInsert();
    void ShaderMouseDown(const QPoint& globalPos);
    // The "<" and ">" buttons of the log pages; no wrap-around.
    void AdvToolButton1Click();
    void AdvToolButton2Click();
    void attachDragSources();
    void connectHandlers();
    void hideIntoTray();
    void restoreFromTray();
    void hideTrayWhenWindowIsBack();
    bool openRunLog();
    int startErrorRoomTop() const;
    int downloadErrorRoomTop() const;

    MainWindowServices m_services;
    MainWindowWidgets m_ui;
    QTimer* sleepTimer = nullptr;
    QTimer* checkNetTimer = nullptr;
    QTimer* StartTimer = nullptr;
    TaskDialog m_infoDialog;
    LoadedSettings m_loaded;
    UpdateOffer m_offer;
    WindowState m_windowState;
    ConnectivityState m_connectivity;
    qint32 m_sleepSecsLeft = 0; // of the hidden start's SleepTimeout
    std::unique_ptr<RunLog> LogFS;
    std::unique_ptr<TrayIcon> TrayIcon1;
    WindowDragger* m_dragger = nullptr;
    BalloonHints* m_balloonHints = nullptr;
    StartPageState* m_startPageState = nullptr;
    std::unique_ptr<RunParts> m_parts;
    std::optional<ErrorTextFit> m_startError;
    std::optional<ErrorTextFit> m_downloadError;
    bool m_startsHidden = false;
    bool m_cursorBusy = false;
    bool m_terminating = false;
    bool m_placed = false;
    bool m_closed = false;
    bool m_closingForRun = false;
    bool m_created = false;
    std::function<void()> m_afterFirstPaint;
};

} // namespace vz
