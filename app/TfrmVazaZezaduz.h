#pragma once

#include "app/MainWindowServices.h"
#include "shell/MainState.h"

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace vz {

class Parameters;
class RunLog;
class RunLogGrid;
class TrayIcon;

// The main window: owns the shared state, the run log and the timers; its
// handlers call into the subsystems.
class TfrmVazaZezaduz : public QWidget {
    Q_OBJECT

public:
    TfrmVazaZezaduz(MainWindowServices services, QWidget* parent = nullptr);
    ~TfrmVazaZezaduz() override;

    // The start-up sequence. False when start-up failed: the failure was shown
    // and the program is to end.
    bool FormCreate();
    // Whether the window is to stay hidden (in the tray) when the loop starts.
    bool startsHidden() const { return m_startsHidden; }

    TMainState& state() { return m_state; }
    const TMainState& state() const { return m_state; }
    RunLog* runLog() const { return LogFS.get(); }
    TrayIcon& trayIcon() const { return *TrayIcon1; }

    void sleepTimerTimer();
    void btnIzlazClick();
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void FormClose();
    void SetInternetStatus(bool up);

    // Controls, under the names the rest of the program uses.
    QLabel* lblTitle = nullptr;
    std::array<QLabel*, 5> lblAction{};
    QLabel* lblActionPointer = nullptr;
    QLabel* indInternetStatus = nullptr;
    QStackedWidget* PageCtrl = nullptr;
    QWidget* tabStart = nullptr;
    QWidget* tabDownload = nullptr;
    QWidget* tabEnd = nullptr;
    QStackedWidget* PageLog = nullptr;
    QPushButton* btnStart = nullptr;
    QCheckBox* cbShutDown = nullptr;
    QLabel* imgStop1 = nullptr;
    QLabel* lblStartError = nullptr;
    QLabel* lblCountdownCaption = nullptr;
    QLabel* lblCountdown = nullptr;
    QLabel* imgInfo = nullptr;
    QTreeWidget* lvUpdProgData = nullptr;
    QLabel* imgStop2 = nullptr;
    QLabel* lblProveraError = nullptr;
    RunLogGrid* asgLog = nullptr;
    QPushButton* Image2 = nullptr;
    QPushButton* btnPodesavanja = nullptr;
    QPushButton* btnIzlaz = nullptr;
    QTimer* sleepTimer = nullptr;
    QTimer* checkNetTimer = nullptr;
    QTimer* StartTimer = nullptr;

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    QWidget* buildStartPage();
    QWidget* buildDownloadPage();
    QWidget* buildEndPage();
    bool openRunLog();

    MainWindowServices m_services;
    TMainState m_state;
    std::unique_ptr<RunLog> LogFS;
    TrayIcon* TrayIcon1 = nullptr;
    bool m_startsHidden = false;
    bool m_closed = false;
};

} // namespace vz
