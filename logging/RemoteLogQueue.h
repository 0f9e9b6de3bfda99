#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vz {

// One worker thread that delivers the web-log reports one after another, in
// the order they were handed in, so that a caller on the window's thread
// never waits for the script. At most `capacity` reports are pending (the one
// being delivered included); one more is dropped, as a report the script
// never acknowledged is. The worker starts with the first report.
class RemoteLogQueue {
public:
    static constexpr std::size_t DefaultCapacity = 64;

    explicit RemoteLogQueue(std::size_t capacity = DefaultCapacity);
    // Delivers what is still pending, then ends the worker: the reports of a
    // run's last steps are not lost when the program ends right after them.
    ~RemoteLogQueue();
    RemoteLogQueue(const RemoteLogQueue&) = delete;
    RemoteLogQueue& operator=(const RemoteLogQueue&) = delete;

    // Hands one delivery to the worker and returns at once; false when it
    // was dropped because the queue is full.
    bool post(std::function<void()> delivery);
    // Hands one delivery to the worker and returns once it is over, after
    // every delivery handed in before it; false when it was dropped.
    bool postAndWait(std::function<void()> delivery);

private:
    // The delivery's number, or nothing when it was dropped.
    std::optional<unsigned long long> enqueue(std::function<void()> delivery);
    void serve();

    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_pending;
    // Deliveries handed in and finished so far; a waiting caller waits for its own number.
    unsigned long long m_handedIn = 0;
    unsigned long long m_finished = 0;
    bool m_ending = false;
    std::thread m_worker;
};

} // namespace vz
