#pragma once

#include "platform/net/IcmpEcho.h"

#include <QString>
#include <QThread>

#include <memory>

namespace vz {

// The ping thread's message to the main window and its codes. The codes of
// one attempt arrive in this order: PING_REPLIED or PING_FAILED, then
// PING_FINISHED as the last one.
constexpr int WM_PING_STATUS = 0x0BD0;
constexpr int PING_FINISHED = 0x0BD1;
constexpr int PING_REPLIED = 0x0BD2;
constexpr int PING_FAILED = 0x0BD3;

// One ping attempt in a short-lived thread. The request fields are written
// before start() and the result fields by the thread; nobody else reads them
// while it runs. Only the codes cross to the main thread, through the queued
// signal `status`.
class TPingThread : public QThread {
    Q_OBJECT

public:
    explicit TPingThread(PingerFactory pingers, QObject* parent = nullptr);
    ~TPingThread() override;

    // Set before start(): the object then deletes itself on its owner's
    // thread once the body has returned.
    bool FreeOnTerminate = false;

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

protected:
    void run() override;

private:
    void Execute();

    PingerFactory m_pingers;
    std::unique_ptr<Pinger> FIcmp;
};

} // namespace vz
