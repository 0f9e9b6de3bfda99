#pragma once

#include "platform/http/HttpClient.h"

#include <QString>

#include <chrono>
#include <deque>
#include <utility>

namespace vz {

// The least average speed of one transfer. A per-second limit passes a
// server sending a byte every second for ever; this looks at the average
// over a window.
class HttpSpeedGuard {
public:
    using Clock = std::chrono::steady_clock;

    explicit HttpSpeedGuard(const HttpOptions& options);

    void restart();
    bool enabled() const { return m_window > 0 && m_minBytesPerSecond > 0; }
    // The reason when the transfer is to be broken off; empty while it may go on.
    QString check(qint64 received);

private:
    int m_minBytesPerSecond;
    int m_window;
    int m_grace;
    Clock::time_point m_start;
    std::deque<std::pair<Clock::time_point, qint64>> m_samples; // about one a second, within the window
};

} // namespace vz
