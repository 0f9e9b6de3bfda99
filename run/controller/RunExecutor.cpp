#include "run/controller/RunExecutor.h"

#include "platform/ThreadHandOver.h"

#include <QThread>

#include <utility>

namespace vz {

ThreadRunExecutor::ThreadRunExecutor(std::function<void()> beforeJoin, QObject* parent)
    : QObject(parent)
    , m_beforeJoin(std::move(beforeJoin))
{
}

ThreadRunExecutor::~ThreadRunExecutor()
{
    waitForEnd();
}

void ThreadRunExecutor::waitForEnd()
{
    if (!m_thread) {
        return;
    }
    if (m_beforeJoin) {
        m_beforeJoin();
    }
    disconnect(m_thread.get(), nullptr, this, nullptr);
    m_thread->wait();
}

void ThreadRunExecutor::start(std::function<void()> work, std::function<void()> done)
{
    if (m_thread) {
        // The run before has ended (its `done` came), the thread may still be leaving.
        m_thread->wait();
    }
    const void* token = this;
    m_thread.reset(QThread::create([work = std::move(work), token] {
        handover::acquire(token);
        work();
        handover::release(token);
    }));
    m_thread->setObjectName(QStringLiteral("run"));
    connect(
        m_thread.get(), &QThread::finished, this,
        [this, done = std::move(done)] {
            handover::acquire(this);
            done();
        },
        Qt::QueuedConnection);
    handover::release(token);
    m_thread->start();
}

} // namespace vz
