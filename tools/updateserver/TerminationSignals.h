#pragma once

#include <pthread.h>
#include <signal.h>

namespace vz::updateserver {

// Blocks SIGTERM, SIGINT and SIGHUP (and SIGUSR1, the wake-up) in the creating
// thread, so that threads started later inherit the block and the creating
// thread takes them in wait(). Create it before any other thread. The block
// stays until the process ends, so a second signal after the first cannot kill it.
class TerminationSignals {
public:
    TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Waits for one of the signals; gives it (SIGUSR1 when woken up).
    int wait() const;
    // Ends a wait() in that thread.
    static void wakeUp(pthread_t waiter);

private:
    sigset_t m_set;
};

} // namespace vz::updateserver
