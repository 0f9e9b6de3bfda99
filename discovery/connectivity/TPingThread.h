#pragma once

#include "platform/net/IcmpEcho.h"

#include <QString>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace vz {

// The ping thread's message to the main window and its codes. The codes of
// one attempt arrive in this order: PING_REPLIED or PING_FAILED, then
// PING_FINISHED as the last one.
constexpr int WM_PING_STATUS = 0x0BD0;
constexpr int PING_FINISHED = 0x0BD1;
constexpr int PING_REPLIED = 0x0BD2;
constexpr int PING_FAILED = 0x0BD3;

// The ping worker: one thread that lives as long as its owner wants it and
// makes the attempts it is given, one at a time, so that a check every few
// seconds does not start a thread of its own. The request fields are copied
// when an attempt is queued; the result fields are written by the thread
// and may be read once that attempt's PING_FINISHED has arrived. Only the
// codes cross to the owner's thread, through the queued signal `status`.
// The echo component is made at the first attempt and kept for the later
// ones; one whose set-up failed is tried again at the next attempt.
class TPingThread : public QThread {
    Q_OBJECT

public:
    explicit TPingThread(PingerFactory pingers, QObject* parent = nullptr);
    // Stops the thread and waits for it.
    ~TPingThread() override;

    // Queues one attempt with the request fields as they are now; the first
    // one starts the thread. False once the worker has been stopped.
    bool ping();
    // Drops the attempts not yet begun and ends the thread once the one in
    // progress has returned (its codes are still posted); returns after the
    // thread has ended. Later attempts are refused.
    void stop();

    QString PingHostName;
    bool PingLookupReply = false;
    qint32 PingSize = 0; // 0 keeps the default of 56 bytes
    qint32 PingTimeout = 0; // ms; 0 keeps the default of 4000
    qint32 PingTTL = 0; // 0 keeps the default of 64
    qint32 PingFlags = 0;
    qint32 PingId = 0;
    qint32 PingThreadNum = 0;
    QString DnsHostIP;
    QString ReplyIPAddr;
    quint32 ReplyStatus = 0;
    quint32 ReplyRTT = 0;
    quint16 ReplyDataSize = 0;
    qint32 ReplyTotal = 0;
    QString ReplyHostName;
    qint32 ErrCode = 0;
    QString ErrString;

signals:
    void status(int code);
    // In place of PING_FAILED when no echo can be sent at all (no ICMP
    // socket, no usable ping program), with the reason; PING_FINISHED follows.
    void unavailable(const QString& reason);

protected:
    void run() override;

private:
    struct Request {
        QString hostName;
        bool lookupReply = false;
        qint32 size = 0;
        qint32 timeout = 0;
        qint32 ttl = 0;
        qint32 flags = 0;
    };

    void Execute(const Request& request);

    PingerFactory m_pingers;
    std::unique_ptr<Pinger> FIcmp;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    bool m_stopping = false;
};

} // namespace vz
