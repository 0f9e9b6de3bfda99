#include "discovery/connectivity/TPingThread.h"

#include "platform/ThreadHandOver.h"

#include <exception>

namespace vz {

TPingThread::TPingThread(PingerFactory pingers, QObject* parent)
    : QThread(parent)
    , m_pingers(std::move(pingers))
{
    // Runs on the ending thread, the last of it that touches this object.
    connect(
        this, &QThread::finished, this, [this] { handover::release(this); }, Qt::DirectConnection);
}

TPingThread::~TPingThread()
{
    stop();
}

bool TPingThread::ping()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return false;
        }
        m_queue.push_back({PingHostName, PingLookupReply, PingSize, PingTimeout, PingTTL, PingFlags});
    }
    m_wake.notify_one();
    if (!isRunning()) {
        start();
    }
    return true;
}

void TPingThread::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    wait();
    handover::acquire(this);
}

void TPingThread::run()
{
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) {
                FIcmp.reset();
                return;
            }
            request = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Execute(request);
    }
}

void TPingThread::Execute(const Request& request)
{
    // Nothing of an earlier attempt is left in the results.
    DnsHostIP.clear();
    ReplyIPAddr.clear();
    ReplyStatus = 0;
    ReplyRTT = 0;
    ReplyDataSize = 0;
    ReplyTotal = 0;
    ReplyHostName.clear();
    ErrCode = 0;
    ErrString.clear();
    bool reported = false;
    try {
        // Kept for the next attempt: a resident instance pings every few
        // seconds, and replies are matched to their request by sequence.
        if (!FIcmp) {
            FIcmp = m_pingers();
        }
        EchoOptions options;
        if (request.size != 0) {
            options.dataSize = request.size;
        }
        if (request.timeout != 0) {
            options.timeoutMs = request.timeout;
        }
        if (request.ttl != 0) {
            options.ttl = request.ttl;
        }
        options.flags = request.flags;

        const EchoResult echo = FIcmp->echo(request.hostName.trimmed(), options);
        ReplyTotal = echo.replies;
        DnsHostIP = echo.resolvedAddress;
        if (ReplyTotal != 0) {
            emit status(PING_REPLIED);
            reported = true;
            ErrCode = 0;
            ReplyIPAddr = echo.replyAddress;
            ReplyHostName = echo.replyAddress;
            ReplyStatus = echo.status;
            ReplyRTT = static_cast<quint32>(qMax(echo.rttMs, 0));
            ReplyDataSize = static_cast<quint16>(qBound(0, echo.dataSize, 0xffff));
            if (request.lookupReply && !ReplyIPAddr.isEmpty() && ReplyIPAddr != QLatin1String("0.0.0.0")) {
                const QString name = FIcmp->lookupHostName(ReplyIPAddr);
                if (!name.isEmpty()) {
                    ReplyHostName = name;
                }
            }
        } else {
            ErrCode = echo.errorCode;
            ErrString = echo.errorText;
            emit status(PING_FAILED);
            reported = true;
        }
    } catch (const IcmpSetupError& error) {
        // No echo service: the owner may turn to another way of knowing.
        ErrCode = error.errorCode();
        ErrString = error.message();
        emit unavailable(ErrString);
        reported = true;
    } catch (const std::exception& error) {
        // A component that broke is not trusted with the next attempt.
        FIcmp.reset();
        ErrCode = -1;
        ErrString = QString::fromUtf8(error.what());
    }
    if (!reported) {
        emit status(PING_FAILED);
    }
    // The next tick waits for this, so it is posted in every case.
    emit status(PING_FINISHED);
}

} // namespace vz
