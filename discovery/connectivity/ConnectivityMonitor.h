#pragma once

#include "discovery/connectivity/TPingThread.h"
#include "platform/net/IcmpEcho.h"

#include <QObject>

#include <memory>

class QTimer;

namespace vz {

class ConnectivityProbe;
class ConnectivityView;
struct ConnectivityState;
struct LoadedSettings;
struct WindowState;

// The connectivity monitor: keeps InternetRadi and the indicator up to date,
// by ping in a background thread (CheckInternetMethod not 0) or by the
// system's connected state (0), and runs the update check from the timer.
// Owns the connectivity state; reads the ping settings and whether a check
// is on its way. The window owns the monitor and the timer, and calls checkNetTimerTimer from the timer's timeout.
class ConnectivityMonitor : public QObject {
    Q_OBJECT

public:
    static constexpr int PingTimeout = 2000;
    static constexpr int PingTTL = 32;
    static constexpr int WaitStepMs = 100;
    // How long a tick waits for the outstanding attempt: its echo time-out and
    // time for the name look-up. After that the tick goes on without the
    // result and starts no second attempt; the next tick waits again.
    static constexpr int DefaultWaitLimitMs = PingTimeout + 3000;

    ConnectivityMonitor(ConnectivityState& state, const LoadedSettings& settings, const WindowState& window,
        ConnectivityView& view, ConnectivityProbe& probe, PingerFactory pingers, QTimer& checkNetTimer,
        QObject* parent = nullptr);
    ~ConnectivityMonitor() override;

    // The connectivity part of the window's creation, after PingList is
    // filled: shows "Ne radi", pings or tests once, starts the timer.
    void startConnectivityWatch();
    // The event of checkNetTimer.
    void checkNetTimerTimer();
    // Starts one attempt for PingList[PingListIndx]; false when none was
    // started (terminating, an attempt outstanding, or an empty list).
    bool StartPingAttempt();
    // The handler of the ping thread's codes.
    void HandlePingStatus(int code);
    void NextPingHost();
    // No echo can be sent: said once, and the connected state is used from now on.
    void handleEchoUnavailable(const QString& reason);
    bool echoUnavailable() const { return m_echoUnavailable; }
    bool IsInternetConnected();
    // Ends the ping worker (after the attempt in progress); no attempt is
    // started afterwards.
    void stop();

    // Whether an attempt has started and not yet reported PING_FINISHED.
    bool attemptOutstanding() const { return m_attemptOutstanding; }
    void setWaitLimitMs(int limitMs) { m_waitLimitMs = limitMs; }

    // The ping worker, made at the first attempt and kept for every later
    // one; null while no attempt has been made.
    const TPingThread* pingWorker() const { return PingsThd.get(); }

private:
    bool pinging() const;
    void waitForPingAttempt();
    void refreshConnectedState();

    ConnectivityState& m_state;
    const LoadedSettings& m_settings;
    const WindowState& m_window;
    ConnectivityView& m_view;
    ConnectivityProbe& m_probe;
    PingerFactory m_pingers;
    QTimer& m_checkNetTimer;
    std::unique_ptr<TPingThread> PingsThd;
    bool m_attemptOutstanding = false;
    bool m_stopped = false;
    bool m_echoUnavailable = false;
    int m_waitLimitMs = DefaultWaitLimitMs;
};

} // namespace vz
