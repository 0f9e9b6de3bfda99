/*
 * Blocks a fixed set of signals and collects them with sigwait, which needs them blocked; SIGUSR1
 * sent to the waiting thread ends the wait from inside the process.
 */
#include "tools/updateserver/TerminationSignals.h"

namespace vz::updateserver {

TerminationSignals::TerminationSignals()
{
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGTERM);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGHUP);
    sigaddset(&m_set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
}

int TerminationSignals::wait() const
{
    int signal = 0;
    while (sigwait(&m_set, &signal) != 0) { }
    return signal;
}

void TerminationSignals::wakeUp(pthread_t waiter)
{
    pthread_kill(waiter, SIGUSR1);
}

} // namespace vz::updateserver
