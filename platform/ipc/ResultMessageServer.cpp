/*
 * Listens on a per-user local socket and turns each valid line a peer sends into a resultMessage
 * signal, then writes the acknowledgement. listen() settles the path, makes sure no live server
 * holds it and clears a stale file before binding. New connections are checked for their user and
 * then wired to onReadyRead, which works through whole lines and leaves a partial one buffered in
 * the socket.
 */
#include "platform/ipc/ResultMessageServer.h"

#include "platform/ipc/ResultMessageLine.h"
#include "platform/ipc/ResultSocketLocation.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace vz {

namespace {

// A line longer than this is no protocol line; the peer is dropped.
constexpr qsizetype MaxPendingBytes = 64;
constexpr int LiveServerProbeMs = 500;

// The kernel supplies these credentials, not the peer, so a process cannot claim another user's
// id.
bool peerIsSameUser(qintptr descriptor)
{
    struct ucred credentials { };
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials) {
        // A failed lookup counts as a foreign user.
        return false;
    }
    return credentials.uid == ::geteuid();
}

// A socket file whose program has ended refuses the connection, so only a listening server makes
// this true. That server sees a connection which closes without sending a line.
bool someoneListensOn(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(LiveServerProbeMs);
    probe.abort();
    return connected;
}

} // namespace

ResultMessageServer::ResultMessageServer(QString socketName, QObject* parent)
    : QObject(parent)
    , m_socketName(std::move(socketName))
    , m_server(new QLocalServer(this))
{
    // The file is closed to group and others before it becomes visible under its name.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ResultMessageServer::onNewConnection);
}

ResultMessageServer::~ResultMessageServer()
{
    close();
}

bool ResultMessageServer::listen()
{
    // Without this, a second listen() would find its own socket answering the probe and report it
    // as another program's.
    close();
    m_error.clear();
    if (!isValidResultSocketName(m_socketName)) {
        m_error = QStringLiteral("Neispravan naziv utičnice za rezultate '%1'").arg(m_socketName);
        return false;
    }
    m_socketPath = resultSocketPath(m_socketName);
    if (m_socketPath.isEmpty()) {
        m_error = QStringLiteral("Nema privatnog foldera korisnika za utičnicu za rezultate (XDG_RUNTIME_DIR)");
        return false;
    }
    // With UserAccessOption Qt renames its socket over whatever has the name,
    // so a live server must be looked for first; a left-over file goes.
    if (QFileInfo::exists(m_socketPath) || QFileInfo(m_socketPath).isSymLink()) {
        // A dangling link also gets here: exists() is false for it, hence the separate isSymLink()
        // test.
        if (someoneListensOn(m_socketPath)) {
            m_error = QStringLiteral(
                "Utičnicu za rezultate '%1' već koristi drugi program (možda drugi primerak programa VazaZezaduz)")
                          .arg(m_socketPath);
            return false;
        }
        QLocalServer::removeServer(m_socketPath);
    }
    if (m_server->listen(m_socketPath)) {
        return true;
    }
    m_error = QStringLiteral("Utičnica za rezultate '%1' se ne može otvoriti: %2")
                  .arg(m_socketPath, m_server->errorString());
    return false;
}

void ResultMessageServer::close()
{
    m_server->close();
}

bool ResultMessageServer::isListening() const
{
    return m_server->isListening();
}

void ResultMessageServer::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            // The disconnected signal is not wired to deleteLater yet, so the refused socket has
            // to be scheduled for deletion by hand.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Deletion is deferred to the event loop, so onReadyRead can still return through a socket
        // it has just aborted.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Lines may already be waiting.
        if (socket->bytesAvailable() > 0) {
            onReadyRead(socket);
        }
    }
}

void ResultMessageServer::onReadyRead(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine();
        // The size includes the "\n": 64 bytes in all pass, 65 end the connection.
        if (line.size() > MaxPendingBytes) {
            socket->abort();
            return;
        }
        line.chop(1); // the "\n" canReadLine found
        if (const std::optional<ResultMessage> message = parseResultMessageLine(line)) {
            // A directly connected slot has returned before the acknowledgement is written; with a
            // queued one, "OK" would go out before the message was handled.
            emit resultMessage(message->message, message->code);
            // The slot may have ended the connection (e.g. by closing the server).
            if (socket->state() == QLocalSocket::ConnectedState) {
                socket->write(ResultMessageAck.data(), ResultMessageAck.size());
                socket->flush();
            }
        }
    }
    // What remains has no "\n" yet. Up to 64 bytes wait for the next readyRead; more are refused,
    // so a peer that never ends its line cannot grow the buffer without limit.
    if (socket->bytesAvailable() > MaxPendingBytes) {
        socket->abort();
    }
}

} // namespace vz
