#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vz {

// One worker thread that delivers the web-log reports one after another, in
// the order they were handed in, so that a caller on the window's thread
// never waits for the script. At most `capacity` reports handed in without
// waiting are pending (the one being delivered included); one more of those
// is dropped, as a report the script never acknowledged is. A report whose
// caller waits is never dropped: it belongs to a run's sequence, and its
// caller holds at most one at a time. The worker starts with the first report.
class RemoteLogQueue {
public:
    static constexpr std::size_t DefaultCapacity = 64;
    static constexpr std::chrono::milliseconds DefaultEndBudget {10'000};

    // `endBudget`: how long the end goes on delivering bounded reports.
    explicit RemoteLogQueue(
        std::size_t capacity = DefaultCapacity, std::chrono::milliseconds endBudget = DefaultEndBudget);
    // Delivers what is still pending, then ends the worker: the reports of a
    // run's last steps are not lost when the program ends right after them.
    // Bounded reports are delivered only within the end budget: against a
    // stalled script each one waits out its time-out, and a full queue of
    // them would keep a closed program alive for most of an hour.
    ~RemoteLogQueue();
    RemoteLogQueue(const RemoteLogQueue&) = delete;
    RemoteLogQueue& operator=(const RemoteLogQueue&) = delete;

    // What became of a delivery handed in without waiting.
    struct Posted {
        bool accepted = false;
        // Dropped in a row: with this one when it was dropped, else just before it was taken.
        std::size_t droppedInARow = 0;
    };

    // Hands one delivery to the worker and returns at once; not accepted when
    // the queue is full.
    Posted post(std::function<void()> delivery);
    // Hands one delivery to the worker and returns once it is over, after
    // every delivery handed in before it; false only when the queue is ending.
    bool postAndWait(std::function<void()> delivery);

    std::size_t capacity() const { return m_capacity; }

private:
    struct Delivery {
        std::function<void()> work;
        bool bounded = false;
    };

    // Under the mutex: queues the delivery and gives its number.
    unsigned long long enqueueLocked(Delivery delivery);
    void serve();

    const std::size_t m_capacity;
    const std::chrono::milliseconds m_endBudget;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Delivery> m_pending;
    // Bounded deliveries pending, the one being delivered included.
    std::size_t m_boundedPending = 0;
    std::size_t m_droppedInARow = 0;
    // Deliveries handed in and finished so far; a waiting caller waits for its own number.
    unsigned long long m_handedIn = 0;
    unsigned long long m_finished = 0;
    bool m_ending = false;
    std::chrono::steady_clock::time_point m_endBy; // once m_ending
    std::thread m_worker;
};

} // namespace vz
