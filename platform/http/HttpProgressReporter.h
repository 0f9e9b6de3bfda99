#pragma once

#include "platform/http/HttpClient.h"

#include <QtGlobal>

namespace vz {

// Turns a transfer's counters into begin / work / end for the one response
// that is the download (2xx): redirect and error bodies are not reported. End
// follows every begin exactly once, also when the transfer fails.
class HttpProgressReporter {
public:
    explicit HttpProgressReporter(const HttpProgress& progress);
    ~HttpProgressReporter();
    HttpProgressReporter(const HttpProgressReporter&) = delete;
    HttpProgressReporter& operator=(const HttpProgressReporter&) = delete;

    // expected <= 0: not known.
    void update(int status, qint64 expected, qint64 received);
    void finish();

private:
    const HttpProgress& m_progress;
    bool m_begun = false;
    bool m_ended = false;
    qint64 m_received = 0;
};

} // namespace vz
