/*
 * Parks the server's handler threads on a condition variable until a flag, which stays set once
 * set, lets them reply.
 */
#include "common/http/HeldAnswer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vz::test {

struct HeldAnswer::Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Counts requests that have arrived and isn't lowered when they are answered, so
    // waitForRequest() also succeeds for one that came before the call.
    int held = 0;
    bool released = false;
};

HeldAnswer::HeldAnswer(TestHttpServer& server, const QString& path, QByteArray answer)
    : m_gate(std::make_shared<Gate>())
{
    server.setHandler(path, [gate = m_gate, answer = std::move(answer)](const TestHttpServer::Request&) {
        std::unique_lock lock(gate->mutex);
        ++gate->held;
        gate->changed.notify_all();
        // Waiting gives up the mutex, so further requests and release() can get in.
        gate->changed.wait(lock, [&gate] { return gate->released; });
        TestHttpServer::Reply reply;
        reply.body = answer;
        return reply;
    });
}

HeldAnswer::~HeldAnswer()
{
    release();
}

bool HeldAnswer::waitForRequest()
{
    std::unique_lock lock(m_gate->mutex);
    return m_gate->changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_gate->held > 0; });
}

void HeldAnswer::release()
{
    const std::lock_guard lock(m_gate->mutex);
    m_gate->released = true;
    m_gate->changed.notify_all();
}

} // namespace vz::test
