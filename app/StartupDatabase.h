#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace vz {

class MessageBoxes;
class ConfigDatabase;
class TfrmVazaZezaduz;

// Opens the CONFIG database once the window is up. A failure ends a normal
// start with its message; a resident instance (started with the session,
// perhaps before the database server) says so once in the run log and tries
// again after a growing pause, then goes on as if started normally.
class StartupDatabase : public QObject {
    Q_OBJECT

public:
    StartupDatabase(ConfigDatabase& dm, TfrmVazaZezaduz& window, MessageBoxes& messages, QObject* parent = nullptr);

    // `opened` runs once the connection is open; `failed` when start-up is to end.
    void open(bool resident, std::function<void()> opened, std::function<void()> failed);

private:
    void attempt();

    ConfigDatabase& m_dm;
    TfrmVazaZezaduz& m_window;
    MessageBoxes& m_messages;
    QTimer m_retry;
    bool m_resident = false;
    int m_failures = 0;
    QString m_lastReported;
    std::function<void()> m_opened;
    std::function<void()> m_failed;
};

} // namespace vz
