/*
 * Runs the job on a temporary thread while a nested event loop turns, and carries an exception
 * across, so that the caller meets it as after a direct call.
 */
#include "platform/WaitWithEvents.h"

#include "platform/ThreadHandOver.h"

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

namespace vz {

void runWhileEventsFlow(const std::function<void()>& job)
{
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread(QThread::create([&job, &failure] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        handover::release(&failure);
    }));
    QEventLoop loop;
    // Queued to this thread, so an early end still reaches the loop below.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    // The finished signal comes before the thread has fully ended, and destroying a QThread that
    // still runs is fatal.
    thread->wait();
    handover::acquire(&failure);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace vz
