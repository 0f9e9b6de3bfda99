#pragma once

#include "common/http/TestHttpServer.h"

#include <condition_variable>
#include <mutex>

namespace vz::test {

// A path of a test server whose requests hang until the test lets them
// answer, as a stalled web server's do; then each gets `answer`.
class HeldAnswer {
public:
    HeldAnswer(TestHttpServer& server, const QString& path, QByteArray answer);
    // Lets every request still held answer, so the server's threads can end.
    ~HeldAnswer();
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;

    // True once a request hangs there (at most 30 s).
    bool waitForRequest();
    void release();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_released = false;
};

} // namespace vz::test
