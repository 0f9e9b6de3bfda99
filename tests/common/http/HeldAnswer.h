#pragma once

#include "common/http/TestHttpServer.h"

#include <memory>

namespace vz::test {

// A path of a test server whose requests hang until the test lets them
// answer, as a stalled web server's do; then each gets `answer`.
class HeldAnswer {
public:
    HeldAnswer(TestHttpServer& server, const QString& path, QByteArray answer);
    // Lets every request still held answer; later ones answer at once.
    ~HeldAnswer();
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;

    // True once a request hangs there (at most 30 s).
    bool waitForRequest();
    void release();

private:
    struct Gate;
    // Shared with the server's handler, which may outlive this object.
    std::shared_ptr<Gate> m_gate;
};

} // namespace vz::test
