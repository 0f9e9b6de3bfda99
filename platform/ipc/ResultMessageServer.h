#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace vz {

// Receives the result messages of the outside programs on a local socket in
// the user's runtime folder, stands in for the window messages they would post
// to the main window. Only processes of the same user get through: the socket
// file is 0600 in a private folder, and a peer of another uid is dropped.
// Protocol: each line "<message> <code>\n" is answered with "OK\n" once it has
// been handled; malformed lines are ignored without an answer. Lives on the
// thread that made it; resultMessage is emitted there.
class ResultMessageServer : public QObject {
    Q_OBJECT

public:
    explicit ResultMessageServer(QString socketName, QObject* parent = nullptr);
    ~ResultMessageServer() override;

    // False (see errorString) when the name is not valid, there is no private
    // runtime folder, or another live server holds the name. A socket file
    // left behind by an ended program is replaced.
    Q_INVOKABLE bool listen();
    Q_INVOKABLE void close();
    bool isListening() const;

    QString socketName() const { return m_socketName; }
    QString socketPath() const { return m_socketPath; }
    QString errorString() const { return m_error; }

signals:
    void resultMessage(int message, int code);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QString m_socketName;
    QString m_socketPath;
    QString m_error;
    QLocalServer* m_server;
};

} // namespace vz
