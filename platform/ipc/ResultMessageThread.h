#pragma once

#include <QString>
#include <QThread>

#include <functional>

namespace vz {

class ResultMessageServer;

// The result socket served by a thread of its own, so that the messages of
// the outside programs are heard while the run's thread waits for them to end
// and the window's thread never takes part. `handle` is called on that thread
// (the caller guards what it touches); a message is answered "OK" only once
// it has been handled, so a program that has ended has been heard.
class ResultMessageThread {
public:
    using Handler = std::function<void(int message, int code)>;

    ResultMessageThread(const QString& socketName, Handler handle);
    ~ResultMessageThread();
    ResultMessageThread(const ResultMessageThread&) = delete;
    ResultMessageThread& operator=(const ResultMessageThread&) = delete;

    // Both wait for the socket's thread. False (see errorString) when the
    // socket cannot be taken.
    bool listen();
    void close();
    QString errorString() const { return m_error; }

private:
    QThread m_thread;
    ResultMessageServer* m_server;
    QString m_error;
};

} // namespace vz
