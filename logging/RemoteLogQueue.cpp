/*
 * Runs deliveries one at a time on a single thread. Callers append under m_mutex and wake the
 * worker; serve runs each entry unlocked and then raises m_finished, which postAndWait compares
 * with its own number. The destructor sets m_ending, after which new work is refused and the
 * worker empties the queue before it is joined.
 */
#include "logging/RemoteLogQueue.h"

#include <utility>

namespace vz {

RemoteLogQueue::RemoteLogQueue(std::size_t capacity, std::chrono::milliseconds endBudget)
    : m_capacity(capacity)
    , m_endBudget(endBudget)
{
}

RemoteLogQueue::~RemoteLogQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
        m_endBy = std::chrono::steady_clock::now() + m_endBudget;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

unsigned long long RemoteLogQueue::enqueueLocked(Delivery delivery)
{
    if (delivery.bounded) {
        ++m_boundedPending;
    }
    m_pending.push_back(std::move(delivery));
    if (!m_worker.joinable()) {
        // The new thread stops at the mutex until the caller releases it.
        m_worker = std::thread([this] { serve(); });
    }
    return ++m_handedIn;
}

RemoteLogQueue::Posted RemoteLogQueue::post(std::function<void()> delivery)
{
    Posted posted;
    {
        const std::lock_guard lock(m_mutex);
        if (m_ending || m_boundedPending >= m_capacity) {
            posted.droppedInARow = ++m_droppedInARow;
            return posted;
        }
        // Reads and resets the streak: after 3 drops this report carries 3, the next accepted one
        // 0.
        posted.droppedInARow = std::exchange(m_droppedInARow, 0);
        posted.accepted = true;
        enqueueLocked({std::move(delivery), true});
    }
    m_wake.notify_one();
    return posted;
}

bool RemoteLogQueue::postAndWait(std::function<void()> delivery)
{
    std::unique_lock lock(m_mutex);
    if (m_ending) {
        return false;
    }
    const unsigned long long ticket = enqueueLocked({std::move(delivery), false});
    m_wake.notify_one();
    // Numbers follow the queue order, so number 5 is over once five deliveries have finished.
    m_done.wait(lock, [this, ticket] { return m_finished >= ticket; });
    return true;
}

void RemoteLogQueue::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_pending.empty(); });
        // Empty here means ending, so the worker leaves only with nothing pending.
        if (m_pending.empty()) {
            return;
        }
        Delivery delivery = std::move(m_pending.front());
        m_pending.pop_front();
        // A late delivery is skipped but still counted as finished below, otherwise callers
        // waiting behind it would never be released.
        const bool late = m_ending && delivery.bounded && std::chrono::steady_clock::now() >= m_endBy;
        lock.unlock();
        if (!late) {
            delivery.work();
        }
        // Released before the count moves, so what it held ends on this thread.
        delivery.work = nullptr;
        lock.lock();
        if (delivery.bounded) {
            --m_boundedPending;
        }
        ++m_finished;
        m_done.notify_all();
    }
}

} // namespace vz
