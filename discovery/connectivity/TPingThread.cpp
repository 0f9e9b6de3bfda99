#include "discovery/connectivity/TPingThread.h"

#include "platform/ThreadHandOver.h"

#include <exception>

namespace vz {

TPingThread::TPingThread(PingerFactory pingers, QObject* parent)
    : QThread(parent)
    , m_pingers(std::move(pingers))
{
    // Queued to this object's thread, after the codes the body posted.
    connect(this, &QThread::finished, this, [this] {
        if (FreeOnTerminate) {
            deleteLater();
        }
    });
    // Runs on the ending thread, the last of it that touches this object.
    connect(
        this, &QThread::finished, this, [this] { handover::release(this); }, Qt::DirectConnection);
}

TPingThread::~TPingThread()
{
    wait();
    handover::acquire(this);
}

void TPingThread::run()
{
    Execute();
}

void TPingThread::Execute()
{
    bool reported = false;
    try {
        FIcmp = m_pingers();
        EchoOptions options;
        if (PingSize != 0) {
            options.dataSize = PingSize;
        }
        if (PingTimeout != 0) {
            options.timeoutMs = PingTimeout;
        }
        if (PingTTL != 0) {
            options.ttl = PingTTL;
        }
        options.flags = PingFlags;

        const EchoResult echo = FIcmp->echo(PingHostName.trimmed(), options);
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
            if (PingLookupReply && !ReplyIPAddr.isEmpty() && ReplyIPAddr != QLatin1String("0.0.0.0")) {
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
        // No echo service: counts as a failed attempt, so the monitor goes on.
        ErrCode = error.errorCode();
        ErrString = error.message();
    } catch (const std::exception& error) {
        ErrCode = -1;
        ErrString = QString::fromUtf8(error.what());
    }
    if (!reported) {
        emit status(PING_FAILED);
    }
    FIcmp.reset();
    // The next tick waits for this, so it is posted in every case.
    emit status(PING_FINISHED);
}

} // namespace vz
