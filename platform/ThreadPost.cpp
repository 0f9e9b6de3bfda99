/*
 * Carries a call to the thread of a context object through a queued signal of a hidden child, so
 * that the child's lifetime and thread follow the context's.
 */
#include "platform/ThreadPost.h"

#include "platform/ThreadHandOver.h"

#include <QThread>

namespace vz {

// Lives on the context's thread as its child; a queued signal carries each call there.
class ThreadPost::Queue final : public QObject {
    Q_OBJECT

public:
    explicit Queue(QObject* context)
        : QObject(context)
    {
        connect(this, &Queue::posted, this, &Queue::run, Qt::QueuedConnection);
    }

signals:
    void posted(const std::function<void()>& call);

private:
    void run(const std::function<void()>& call)
    {
        handover::acquire(this);
        call();
    }
};

// Must run on the context's thread: Qt does not accept a parent that lives on another.
ThreadPost::ThreadPost(QObject* context)
    : m_queue(new Queue(context))
{
}

void ThreadPost::operator()(const std::function<void()>& call) const
{
    auto* queue = static_cast<Queue*>(m_queue.data());
    if (!queue) {
        return;
    }
    if (queue->thread() == QThread::currentThread()) {
        call();
        return;
    }
    // Stands before the emit, so that the acquire in run() covers what the caller wrote up to
    // here.
    handover::release(queue);
    emit queue->posted(call);
}

bool ThreadPost::onContextThread() const
{
    const QObject* queue = m_queue.data();
    return queue && queue->thread() == QThread::currentThread();
}

} // namespace vz

#include "ThreadPost.moc"
