#include "common/http/HeldAnswer.h"

#include <chrono>

namespace vz::test {

HeldAnswer::HeldAnswer(TestHttpServer& server, const QString& path, QByteArray answer)
{
    server.setHandler(path, [this, answer = std::move(answer)](const TestHttpServer::Request&) {
        std::unique_lock lock(m_mutex);
        ++m_held;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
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
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_held > 0; });
}

void HeldAnswer::release()
{
    const std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
}

} // namespace vz::test
