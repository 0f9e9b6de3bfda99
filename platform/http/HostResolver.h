#pragma once

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>

#include <netdb.h>

namespace vz {

// A server's addresses within the caller's time limit, and given up when the
// caller stops. The system's lookup waits as long as its resolver settings say
// (tens of seconds when a name server does not answer) and cannot be
// interrupted, so a name is looked up on a thread of its own that the caller
// may leave behind; a numeric address is read at once, without one.
class HostResolver {
public:
    using Clock = std::chrono::steady_clock;
    // getaddrinfo's form; the addresses it gives are freed with freeaddrinfo.
    using Lookup = std::function<int(const char* host, const char* port, const addrinfo* hints, addrinfo** found)>;
    using Addresses = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

    struct Result {
        enum class Outcome { Found, NotFound, TimedOut, Stopped };
        Outcome outcome = Outcome::NotFound;
        Addresses addresses {nullptr, &::freeaddrinfo}; // Found
        int status = 0; // NotFound: the lookup's code, for gai_strerror
    };

    // Without `lookup`, the system's getaddrinfo.
    explicit HostResolver(Lookup lookup = {});

    // TCP addresses of `host` (no brackets) at `port`; `stopped` is asked a
    // few times a second while a name is looked up.
    Result resolve(
        const QByteArray& host, int port, Clock::time_point limit, const std::function<bool()>& stopped) const;

private:
    Lookup m_lookup;
};

} // namespace vz
