/*
 * Filters a transfer's counters into begin, work and end calls, holding begin back until a 2xx
 * answer shows a size or a first byte.
 */
#include "platform/http/HttpProgressReporter.h"

namespace vz {

HttpProgressReporter::HttpProgressReporter(const HttpProgress& progress)
    : m_progress(progress)
{
}

HttpProgressReporter::~HttpProgressReporter()
{
    // Failure path: the transfer's own error is the one that matters.
    try {
        finish();
    } catch (...) {
    }
}

void HttpProgressReporter::update(int status, qint64 expected, qint64 received)
{
    if (status < 200 || status >= 300) {
        return;
    }
    if (!m_begun) {
        if (expected <= 0 && received <= 0) {
            return;
        }
        // Set before the callback, so that end still follows when begin itself throws.
        m_begun = true;
        if (m_progress.begin) {
            m_progress.begin(expected > 0 ? expected : -1);
        }
    }
    if (received != m_received) {
        m_received = received;
        if (m_progress.work) {
            m_progress.work(received);
        }
    }
}

void HttpProgressReporter::finish()
{
    if (m_begun && !m_ended) {
        // Set first, so an end that throws is not called again by the destructor.
        m_ended = true;
        if (m_progress.end) {
            m_progress.end();
        }
    }
}

} // namespace vz
