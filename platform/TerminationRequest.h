#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace vz {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that
// the program ends through its normal close path when the session ends.
// The Firebird client sets handlers of its own at its first attach; its
// handler shuts the client down on a thread of its own while our close path
// still detaches, which crashed the program at the end of a session. So the
// database layer calls reclaimSignals() after each attach.
class TerminationRequest : public QObject {
    Q_OBJECT

public:
    explicit TerminationRequest(QObject* parent = nullptr);
    ~TerminationRequest() override;

    // Makes ours the handlers again while a TerminationRequest lives; otherwise does nothing.
    static void reclaimSignals();

signals:
    void requested();

private:
    void onReadable();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vz
