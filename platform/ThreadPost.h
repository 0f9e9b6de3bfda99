#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace vz {

// Calls into an object of another thread's: made on that thread they run at
// once, from any other they are queued to it and run in the order they were
// made. A call that arrives after the object is gone is dropped.
class ThreadPost {
public:
    explicit ThreadPost(QObject* context);

    void operator()(const std::function<void()>& call) const;
    bool onContextThread() const;

private:
    class Queue;
    QPointer<QObject> m_queue;
};

} // namespace vz
