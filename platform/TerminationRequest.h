#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace vz {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that
// the program ends through its normal close path when the session ends.
// Install it after the database client is loaded: the embedded Firebird
// engine sets handlers of its own that would otherwise keep the process alive.
class TerminationRequest : public QObject {
    Q_OBJECT

public:
    explicit TerminationRequest(QObject* parent = nullptr);
    ~TerminationRequest() override;

signals:
    void requested();

private:
    void onReadable();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vz
