/*
 * Owns a thread and the server that lives on it; listen and close are carried over to that thread
 * and waited for.
 */
#include "platform/ipc/ResultMessageThread.h"

#include "platform/ipc/ResultMessageServer.h"

namespace vz {

ResultMessageThread::ResultMessageThread(const QString& socketName, Handler handle)
    : m_server(new ResultMessageServer(socketName))
{
    m_thread.setObjectName(QStringLiteral("results"));
    m_server->moveToThread(&m_thread);
    // The server has no parent; this deletes it on its own thread as that finishes.
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    QObject::connect(m_server, &ResultMessageServer::resultMessage, m_server, std::move(handle), Qt::DirectConnection);
    m_thread.start();
}

ResultMessageThread::~ResultMessageThread()
{
    m_thread.quit();
    m_thread.wait();
}

bool ResultMessageThread::listen()
{
    bool listening = false;
    // Must not be reached from the handler: a blocking queued call to one's own thread deadlocks.
    QMetaObject::invokeMethod(m_server, "listen", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, listening));
    m_error = m_server->errorString();
    return listening;
}

void ResultMessageThread::close()
{
    QMetaObject::invokeMethod(m_server, "close", Qt::BlockingQueuedConnection);
}

} // namespace vz
