/*
 * Resolves a host in two steps: a numeric address is read on the caller's own thread, while a name
 * goes to a detached thread that runs the given lookup. The two threads meet in one shared record
 * behind a mutex. The caller wakes in short slices to ask whether to stop or whether the limit has
 * passed, and may return while the lookup still runs.
 */
#include "platform/http/HostResolver.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace vz {

namespace {

constexpr auto WaitSlice = std::chrono::milliseconds(100);

// What the lookup's thread and the waiting caller share; the last of them
// to let go frees it, and with it addresses nobody took.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int status = 0;
    addrinfo* found = nullptr;

    ~PendingLookup()
    {
        if (found) {
            ::freeaddrinfo(found);
        }
    }
};

addrinfo tcpHints(int extraFlags)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | extraFlags;
    return hints;
}

} // namespace

HostResolver::HostResolver(Lookup lookup)
    : m_lookup(lookup ? std::move(lookup) : Lookup(&::getaddrinfo))
{
}

HostResolver::Result HostResolver::resolve(
    const QByteArray& host, int port, Clock::time_point limit, const std::function<bool()>& stopped) const
{
    Result result;
    const QByteArray service = QByteArray::number(port);
    const addrinfo numeric = tcpHints(AI_NUMERICHOST);
    addrinfo* found = nullptr;
    // With AI_NUMERICHOST getaddrinfo fails at once for a name instead of asking a name server, so
    // this call does not wait.
    if (::getaddrinfo(host.constData(), service.constData(), &numeric, &found) == 0) {
        result.outcome = Result::Outcome::Found;
        result.addresses.reset(found);
        return result;
    }

    auto pending = std::make_shared<PendingLookup>();
    // The thread holds copies of all it uses, since the resolver and the caller's arguments may be
    // gone before the lookup returns.
    std::thread([pending, lookup = m_lookup, host, service] {
        const addrinfo hints = tcpHints(0);
        addrinfo* addresses = nullptr;
        const int status = lookup(host.constData(), service.constData(), &hints, &addresses);
        const std::lock_guard lock(pending->mutex);
        pending->status = status;
        pending->found = status == 0 ? addresses : nullptr;
        pending->finished = true;
        pending->done.notify_all();
    }).detach();

    std::unique_lock lock(pending->mutex);
    while (!pending->finished) {
        if (stopped && stopped()) {
            result.outcome = Result::Outcome::Stopped;
            return result;
        }
        const Clock::time_point now = Clock::now();
        if (now >= limit) {
            result.outcome = Result::Outcome::TimedOut;
            return result;
        }
        // Gives up the mutex while waiting; the lookup's thread needs it to hand over its result.
        pending->done.wait_until(lock, std::min(limit, now + WaitSlice));
    }
    // A lookup that succeeds without addresses counts as not found and gets a code gai_strerror
    // can name.
    result.status = pending->status != 0 ? pending->status : EAI_NONAME;
    if (pending->status == 0 && pending->found) {
        result.outcome = Result::Outcome::Found;
        // Taken out of the record, whose destructor would otherwise free the same list a second
        // time.
        result.addresses.reset(std::exchange(pending->found, nullptr));
    }
    return result;
}

} // namespace vz
