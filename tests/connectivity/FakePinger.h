#pragma once

#include "platform/net/IcmpEcho.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QStringList>
#include <QTimer>

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace vz::test {

// How the fake answers one host.
struct FakeHost {
    // QHash::value() needs a default-constructed FakeHost to return for a host that was not
    // scripted.
    FakeHost() = default;
    explicit FakeHost(
        bool answers, QString answerAddress = QStringLiteral("127.0.0.1"), QString name = {}, bool waits = false)
        : replies(answers)
        , address(std::move(answerAddress))
        , reverseName(std::move(name))
        , blocks(waits)
    {
    }
    bool replies = false;
    QString address = QStringLiteral("127.0.0.1");
    QString reverseName; // what the reverse look-up finds; empty: nothing
    bool blocks = false; // the echo waits until release()
};

// A scripted echo service shared by every pinger it makes; the pingers run
// on the ping threads, so everything here is locked.
class FakeEchoService {
public:
    void setHost(const QString& host, FakeHost behaviour)
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->hosts.insert(host, std::move(behaviour));
    }
    // The next pinger creations throw IcmpSetupError, or another error.
    void failSetup(bool fail, bool withOtherError = false)
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->setupFails = fail;
        m_shared->otherError = withOtherError;
    }
    void release()
    {
        {
            // The flag is set under the mutex so that a waiter cannot miss the wake-up between
            // testing it and going to sleep. It is not set back, so later blocking echoes pass
            // straight through.
            std::lock_guard lock(m_shared->mutex);
            m_shared->released = true;
        }
        m_shared->wake.notify_all();
    }

    QStringList pingedHosts() const
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->pinged;
    }
    QList<EchoOptions> options() const
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->options;
    }
    QStringList lookedUp() const
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->lookedUp;
    }
    int created() const
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->created;
    }
    // The system thread id of each pinger's creation, in order.
    QList<long> pingerThreads() const
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->threads;
    }

    PingerFactory factory() const
    {
        // The lambda holds the shared state rather than the service, so the factory and its
        // pingers may outlive the FakeEchoService.
        return [shared = m_shared]() -> std::unique_ptr<Pinger> {
            std::lock_guard lock(shared->mutex);
            // Counting comes before the throw, so failed creations show up in created() and
            // pingerThreads() too.
            ++shared->created;
            shared->threads << static_cast<long>(::gettid());
            if (shared->setupFails) {
                if (shared->otherError) {
                    throw std::runtime_error("broken component");
                }
                throw IcmpSetupError(QStringLiteral("no echo service"), 1);
            }
            return std::make_unique<FakePinger>(shared);
        };
    }

private:
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable wake;
        QHash<QString, FakeHost> hosts;
        QStringList pinged;
        QList<EchoOptions> options;
        QStringList lookedUp;
        QList<long> threads;
        int created = 0;
        bool setupFails = false;
        bool otherError = false;
        bool released = false;
    };

    class FakePinger final : public Pinger {
    public:
        explicit FakePinger(std::shared_ptr<Shared> shared)
            : m_shared(std::move(shared))
        {
        }

        EchoResult echo(const QString& host, const EchoOptions& options) override
        {
            std::unique_lock lock(m_shared->mutex);
            // The call is recorded before any wait, so a test can watch pingedHosts() to learn
            // that an echo is under way and only then call release().
            m_shared->pinged << host;
            m_shared->options << options;
            // A copy, because the wait below gives up the mutex and setHost() may then change the
            // table.
            const FakeHost behaviour = m_shared->hosts.value(host);
            if (behaviour.blocks) {
                // The mutex is free during the wait, so getters and other pingers go on. The
                // predicate covers spurious wake-ups and a release() that came first.
                m_shared->wake.wait(lock, [this] { return m_shared->released; });
            }
            EchoResult result;
            if (!m_shared->hosts.contains(host)) {
                result.errorCode = -2;
                result.errorText = QStringLiteral("unknown host");
                return result;
            }
            // A silent host still counts as resolved; only its reply fields stay unset.
            result.resolvedAddress = behaviour.address;
            if (behaviour.replies) {
                result.replies = 1;
                result.replyAddress = behaviour.address;
                result.rttMs = 3;
                result.dataSize = options.dataSize;
            } else {
                result.errorCode = 110;
                result.errorText = QStringLiteral("no echo reply");
            }
            return result;
        }

        QString lookupHostName(const QString& dottedAddress) override
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->lookedUp << dottedAddress;
            for (const FakeHost& host : std::as_const(m_shared->hosts)) {
                if (host.address == dottedAddress) {
                    return host.reverseName;
                }
            }
            return {};
        }

    private:
        std::shared_ptr<Shared> m_shared;
    };

    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

// Serves events, deferred deletes included, until the condition holds or
// the time is up; returns the condition.
inline bool processUntil(const std::function<bool()>& condition, int limitMs = 20000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Without a running event loop processEvents() does not carry out deleteLater(), so those
        // events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Whether the system thread of this process with the id is still there: the
// ping worker's thread is seen through the pingers it made, not through the worker.
inline bool threadAlive(long tid)
{
    return ::access(QStringLiteral("/proc/self/task/%1").arg(tid).toLocal8Bit().constData(), F_OK) == 0;
}

// Whether that thread is gone within the limit: a joined thread leaves the
// process's task list a moment after its owner has seen it end.
inline bool threadEnds(long tid, int limitMs = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (threadAlive(tid)) {
        if (elapsed.elapsed() > limitMs) {
            return false;
        }
        ::usleep(1000);
    }
    return true;
}

// Serves events one pass at a time until the connectivity timer is on again,
// the sign that the tick has ended; the pass that ends it is the last, so
// nothing that tick started (the next attempt's codes) is served here, as
// after a tick that returned at once. False when the time is up.
inline bool serveUntilTheTickEnds(const QTimer& timer, int limitMs = 20000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!timer.isActive()) {
        if (elapsed.elapsed() > limitMs) {
            return false;
        }
        // Without a time limit one pass: what is posted meanwhile waits for the next.
        QCoreApplication::processEvents();
        if (!timer.isActive()) {
            ::usleep(1000);
        }
    }
    return true;
}

// True when this process may open an ICMP socket of the kind.
inline bool canOpenIcmpSocket(IcmpSocketKind kind)
{
    try {
        // One kind only, so that success cannot come from the other.
        const std::array<IcmpSocketKind, 1> kinds {kind};
        IcmpPinger pinger(kinds);
        return true;
    } catch (const IcmpSetupError&) {
        return false;
    }
}

} // namespace vz::test
