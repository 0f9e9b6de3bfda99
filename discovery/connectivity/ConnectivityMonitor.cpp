#include "discovery/connectivity/ConnectivityMonitor.h"

#include "config/LoadedSettings.h"
#include "discovery/WindowState.h"
#include "discovery/connectivity/ConnectivityState.h"
#include "discovery/connectivity/ConnectivityView.h"
#include "platform/net/ConnectedState.h"

#include <QTimer>

namespace vz {

ConnectivityMonitor::ConnectivityMonitor(ConnectivityState& state, const LoadedSettings& settings,
    const WindowState& window, ConnectivityView& view, ConnectivityProbe& probe, PingerFactory pingers,
    QTimer& checkNetTimer, int waitLimitMs, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_settings(settings)
    , m_window(window)
    , m_view(view)
    , m_probe(probe)
    , m_pingers(std::move(pingers))
    , m_checkNetTimer(checkNetTimer)
    , m_tickWaitLimit(std::make_unique<QTimer>())
{
    m_tickWaitLimit->setSingleShot(true);
    // A coarse timer may end the wait up to 5 % early; the limit is the wait's length.
    m_tickWaitLimit->setTimerType(Qt::PreciseTimer);
    m_tickWaitLimit->setInterval(waitLimitMs);
    connect(m_tickWaitLimit.get(), &QTimer::timeout, this, [this] {
        if (m_tickWaiting) {
            finishTick();
        }
    });
}

ConnectivityMonitor::~ConnectivityMonitor()
{
    stop();
}

void ConnectivityMonitor::stop()
{
    m_stopped = true;
    m_tickWaiting = false;
    m_tickWaitLimit->stop();
    if (PingsThd) {
        PingsThd->stop();
    }
}

bool ConnectivityMonitor::pinging() const
{
    return m_settings.CheckInternetMethod != 0 && !m_echoUnavailable;
}

void ConnectivityMonitor::startConnectivityWatch()
{
    m_view.SetInternetStatus(false);
    if (pinging()) {
        StartPingAttempt();
    } else {
        refreshConnectedState();
    }
    m_checkNetTimer.start();
}

bool ConnectivityMonitor::StartPingAttempt()
{
    if (m_stopped || m_view.applicationTerminated() || m_attemptOutstanding || m_settings.PingList.isEmpty()) {
        return false;
    }
    if (m_state.PingListIndx < 0 || m_state.PingListIndx >= m_settings.PingList.size()) {
        m_state.PingListIndx = 0;
    }
    if (!PingsThd) {
        PingsThd = std::make_unique<TPingThread>(m_pingers);
        connect(
            PingsThd.get(), &TPingThread::status, this, &ConnectivityMonitor::HandlePingStatus, Qt::QueuedConnection);
        connect(PingsThd.get(), &TPingThread::unavailable, this, &ConnectivityMonitor::handleEchoUnavailable,
            Qt::QueuedConnection);
    }
    PingsThd->PingHostName = m_settings.PingList.at(m_state.PingListIndx);
    PingsThd->PingTimeout = PingTimeout;
    PingsThd->PingTTL = PingTTL;
    PingsThd->PingLookupReply = false;
    if (!PingsThd->ping()) {
        return false;
    }
    m_state.StartThd = false;
    m_attemptOutstanding = true;
    return true;
}

void ConnectivityMonitor::HandlePingStatus(int code)
{
    switch (code) {
    case PING_FINISHED:
        m_state.StartThd = true;
        m_attemptOutstanding = false;
        // Queued after this attempt's other codes, so the tick sees its result.
        if (m_tickWaiting) {
            finishTick();
        }
        break;

    case PING_REPLIED:
        m_view.SetInternetStatus(true);
        m_state.InternetRadi = true;
        break;
    case PING_FAILED:
        m_view.SetInternetStatus(false);
        m_state.InternetRadi = false;
        NextPingHost();
        break;
    default:
        break;
    }
}

void ConnectivityMonitor::handleEchoUnavailable(const QString& reason)
{
    // Pinging would say "Ne radi" for ever; the connected state tells the truth.
    if (m_echoUnavailable) {
        return;
    }
    m_echoUnavailable = true;
    m_view.echoUnavailable(reason);
    refreshConnectedState();
}

void ConnectivityMonitor::NextPingHost()
{
    ++m_state.PingListIndx;
    if (m_state.PingListIndx > m_settings.PingList.size() - 1) {
        m_state.PingListIndx = 0;
    }
}

bool ConnectivityMonitor::IsInternetConnected()
{
    return m_probe.IsInternetConnected();
}

void ConnectivityMonitor::refreshConnectedState()
{
    m_state.InternetRadi = IsInternetConnected();
    m_view.SetInternetStatus(m_state.InternetRadi);
}

void ConnectivityMonitor::checkNetTimerTimer()
{
    if (m_tickWaiting) {
        return;
    }
    m_checkNetTimer.stop();
    // After a switch to pinging no attempt is outstanding: nothing to wait
    // for, and the attempt starts at the end of this tick.
    if (pinging() && m_attemptOutstanding && !m_state.StartThd && !m_view.applicationTerminated()) {
        m_tickWaiting = true;
        m_tickWaitLimit->start();
        return;
    }
    finishTick();
}

void ConnectivityMonitor::finishTick()
{
    m_tickWaiting = false;
    m_tickWaitLimit->stop();
    // A program that is ending starts no new work and leaves its timer off.
    if (m_view.applicationTerminated()) {
        return;
    }
    if (m_state.InternetRadi && !m_window.fProcessingUpdFile) {
        m_view.CheckForUpdates();
    }
    if (!pinging()) {
        refreshConnectedState();
    } else {
        StartPingAttempt();
    }
    if (!m_view.applicationTerminated()) {
        m_checkNetTimer.start();
    }
}

} // namespace vz
