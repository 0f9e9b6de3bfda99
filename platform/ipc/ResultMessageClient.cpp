/*
 * Connects to the receiver's local socket, writes one line and blocks until a line comes back,
 * with one time budget shared by the three waits. Failing before the connection stands gives
 * NotListening; failing after it gives NotConfirmed.
 */
#include "platform/ipc/ResultMessageClient.h"

#include "platform/ipc/ResultMessageLine.h"
#include "platform/ipc/ResultSocketLocation.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace vz {

SendResult sendResultMessage(const QString& socketName, int message, int code, int timeoutMs)
{
    const QString path = resultSocketPath(socketName);
    if (path.isEmpty()) {
        return SendResult::NotListening;
    }
    // With 5000 ms, a connection that takes 1200 leaves 3800 for the write and the answer
    // together.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        return SendResult::NotListening;
    }
    socket.write(formatResultMessageLine(ResultMessage {message, code}));
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return SendResult::NotConfirmed;
    }
    // The answer can arrive in pieces, so reading waits for its "\n".
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return SendResult::NotConfirmed;
        }
    }
    const bool confirmed = socket.readLine() == ResultMessageAck;
    socket.disconnectFromServer();
    return confirmed ? SendResult::Delivered : SendResult::NotConfirmed;
}

} // namespace vz
