/*
 * Decides whether a transfer is too slow by comparing the bytes that came within a sliding window
 * with the least rate allowed. It takes its samples inside check(), which therefore has to be
 * called regularly while the transfer runs, including while nothing arrives.
 */
#include "platform/http/HttpSpeedGuard.h"

#include <algorithm>

namespace vz {

HttpSpeedGuard::HttpSpeedGuard(const HttpOptions& options)
    : m_minBytesPerSecond(options.lowSpeedBytesPerSecond)
    , m_window(options.lowSpeedSeconds)
    , m_grace(options.lowSpeedGraceSeconds >= 0 ? options.lowSpeedGraceSeconds : options.lowSpeedSeconds / 3)
{
    restart();
}

void HttpSpeedGuard::restart()
{
    m_start = Clock::now();
    // The list holds at least this one sample from here on, so front() and back() below are valid.
    m_samples.assign(1, {m_start, 0});
}

QString HttpSpeedGuard::check(qint64 received)
{
    const Clock::time_point now = Clock::now();
    if (now - m_samples.back().first >= std::chrono::seconds(1)) {
        m_samples.push_back({now, received});
    }
    // Drops the oldest sample only when the next one also spans the window. With a 30 second
    // window the average thus covers at least 30 seconds once the transfer is that old.
    while (m_samples.size() > 1 && now - m_samples[1].first >= std::chrono::seconds(m_window)) {
        m_samples.pop_front();
    }
    const auto elapsed = now - m_start;
    if (elapsed < std::chrono::seconds(std::max(1, m_grace))) {
        return {};
    }
    const double span = std::chrono::duration<double>(now - m_samples.front().first).count();
    const double bytes = static_cast<double>(received - m_samples.front().second);
    // With the default 1024 bytes a second, 8000 bytes after 10 seconds fall short of the 10240
    // needed.
    if (span < 1.0 || bytes >= span * m_minBytesPerSecond) {
        return {};
    }
    return QStringLiteral("prenos je prespor: za %1 s stiglo je %2 bajtova, a najmanja dozvoljena prosečna "
                          "brzina je %3 bajtova u sekundi; prenos je prekinut")
        .arg(qRound(span))
        .arg(static_cast<qint64>(bytes))
        .arg(m_minBytesPerSecond);
}

} // namespace vz
