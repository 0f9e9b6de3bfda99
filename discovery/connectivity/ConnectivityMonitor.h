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
// is on its way. The window owns the monitor and the timer, and calls
// checkNetTimerTimer from the timer's timeout.
//
// A tick never waits on its thread. With an attempt outstanding it only
// begins: the attempt's PING_FINISHED (queued from the ping thread), or the
// wait limit for one that never answers, finishes it. The timer stays off
// from the tick's beginning to its end, so ticks never overlap.
class ConnectivityMonitor : public QObject {
    Q_OBJECT

public:
    static constexpr int PingTimeout = 2000;
    static constexpr int PingTTL = 32;
    // How long a tick waits for the outstanding attempt: its echo time-out and
    // time for the name look-up. After that the tick goes on without the
    // result and starts no second attempt; the next tick waits again.
    static constexpr int DefaultWaitLimitMs = PingTimeout + 3000;

    ConnectivityMonitor(ConnectivityState& state, const LoadedSettings& settings, const WindowState& window,
        ConnectivityView& view, ConnectivityProbe& probe, PingerFactory pingers, QTimer& checkNetTimer,
        int waitLimitMs = DefaultWaitLimitMs, QObject* parent = nullptr);
    ~ConnectivityMonitor() override;

    // The connectivity part of the window's creation, after PingList is
    // filled: shows "Ne radi", pings or tests once, starts the timer.
    void startConnectivityWatch();
    // The event of checkNetTimer: begins a tick and returns; ignored while a
    // tick is still waiting for its attempt.
    void checkNetTimerTimer();
    // Starts one attempt for PingList[PingListIndx]; false when none was
    // started (terminating, an attempt outstanding, or an empty list).
    bool StartPingAttempt();
    // The handler of the ping thread's codes.
    void HandlePingStatus(int code);
    void NextPingHost();
    // No echo can be sent: said once, and the connected state is used from now on.
    void handleEchoUnavailable(const QString& reason);
    bool IsInternetConnected();
    // Ends the ping worker (after the attempt in progress) and a tick that is
    // waiting; no attempt is started afterwards.
    void stop();

private:
    bool pinging() const;
    // What a tick does once the outstanding attempt has answered or the wait
    // limit has passed.
    void finishTick();
    void refreshConnectedState();

    ConnectivityState& m_state;
    const LoadedSettings& m_settings;
    const WindowState& m_window;
    ConnectivityView& m_view;
    ConnectivityProbe& m_probe;
    PingerFactory m_pingers;
    QTimer& m_checkNetTimer;
    // The ping worker, made at the first attempt and kept for every later one.
    std::unique_ptr<TPingThread> PingsThd;
    // Ends a tick whose attempt never answers.
    std::unique_ptr<QTimer> m_tickWaitLimit;
    bool m_attemptOutstanding = false;
    bool m_tickWaiting = false;
    bool m_stopped = false;
    bool m_echoUnavailable = false;
};

} // namespace vz
