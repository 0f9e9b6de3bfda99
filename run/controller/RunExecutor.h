#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QThread;

namespace vz {

// Where a run's work goes. The program's executor puts it on a thread of its
// own, so the window's thread never waits for the network, the disk, the
// database or an outside program; `done` is then called back on the thread
// that started the run, through its event loop.
class RunExecutor {
public:
    virtual ~RunExecutor() = default;
    virtual void start(std::function<void()> work, std::function<void()> done) = 0;

protected:
    RunExecutor() = default;
    RunExecutor(const RunExecutor&) = default;
    RunExecutor& operator=(const RunExecutor&) = default;
};

// Work and its end on the caller's thread, one after the other: for tests of
// the controller's logic with a view that records.
class InlineRunExecutor final : public RunExecutor {
public:
    void start(std::function<void()> work, std::function<void()> done) override
    {
        work();
        done();
    }
};

// One worker thread per run. Destroying the executor waits for a run that is
// still going (the program's end); `beforeJoin` is called first so that a run
// waiting for an answer is given one.
class ThreadRunExecutor final : public QObject, public RunExecutor {
    Q_OBJECT

public:
    explicit ThreadRunExecutor(std::function<void()> beforeJoin = {}, QObject* parent = nullptr);
    ~ThreadRunExecutor() override;
    ThreadRunExecutor(const ThreadRunExecutor&) = delete;
    ThreadRunExecutor& operator=(const ThreadRunExecutor&) = delete;

    void start(std::function<void()> work, std::function<void()> done) override;
    // Waits for a run still going, after `beforeJoin`; its `done` is not called.
    void waitForEnd();

private:
    std::function<void()> m_beforeJoin;
    std::unique_ptr<QThread> m_thread;
};

} // namespace vz
