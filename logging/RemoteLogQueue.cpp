#include "logging/RemoteLogQueue.h"

#include <utility>

namespace vz {

RemoteLogQueue::RemoteLogQueue(std::size_t capacity)
    : m_capacity(capacity)
{
}

RemoteLogQueue::~RemoteLogQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

std::optional<unsigned long long> RemoteLogQueue::enqueue(std::function<void()> delivery)
{
    unsigned long long ticket = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_ending || m_handedIn - m_finished >= m_capacity) {
            return std::nullopt;
        }
        m_pending.push_back(std::move(delivery));
        ticket = ++m_handedIn;
        if (!m_worker.joinable()) {
            m_worker = std::thread([this] { serve(); });
        }
    }
    m_wake.notify_one();
    return ticket;
}

bool RemoteLogQueue::post(std::function<void()> delivery)
{
    return enqueue(std::move(delivery)).has_value();
}

bool RemoteLogQueue::postAndWait(std::function<void()> delivery)
{
    const std::optional<unsigned long long> ticket = enqueue(std::move(delivery));
    if (!ticket) {
        return false;
    }
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this, &ticket] { return m_finished >= *ticket; });
    return true;
}

void RemoteLogQueue::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_pending.empty(); });
        if (m_pending.empty()) {
            return;
        }
        std::function<void()> delivery = std::move(m_pending.front());
        m_pending.pop_front();
        lock.unlock();
        delivery();
        // Released before the count moves, so what it held ends on this thread.
        delivery = nullptr;
        lock.lock();
        ++m_finished;
        m_done.notify_all();
    }
}

} // namespace vz
