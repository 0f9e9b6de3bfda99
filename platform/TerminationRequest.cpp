/*
 * Uses a pipe to leave the signal handler: the handler writes a byte, the event loop sees the read
 * end become readable, and onReadable() empties the pipe and emits requested(). The pipe and the
 * active flag belong to the whole process, because a signal handler is given no object.
 */
#include "platform/TerminationRequest.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vz {

namespace {

std::array<int, 2> g_pipe {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: wake the main thread.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

std::atomic<bool> g_active {false};

void installHandlers()
{
    struct sigaction action { };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

TerminationRequest::TerminationRequest(QObject* parent)
    : QObject(parent)
{
    // A later object uses the existing pipe again. Non-blocking ends keep the handler from hanging
    // on a full pipe and let the drain loop end.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationRequest::onReadable);
    g_active.store(true);
    // Comes last, since a signal may arrive at once and needs the pipe.
    installHandlers();
}

void TerminationRequest::reclaimSignals()
{
    if (g_active.load()) {
        installHandlers();
    }
}

TerminationRequest::~TerminationRequest()
{
    g_active.store(false);
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

void TerminationRequest::onReadable()
{
    std::array<char, 64> drain {};
    while (::read(g_pipe[0], drain.data(), drain.size()) > 0) { }
    emit requested();
}

} // namespace vz
