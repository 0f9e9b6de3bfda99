#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace vz::test {

// An HTTP server inside the test process, on 127.0.0.1 with a port chosen by
// the system, serving from a thread of its own. It can misbehave on purpose.
class TestHttpServer {
public:
    struct Request {
        QString path; // decoded path, e.g. "/logs/writelogfile.php"
        QString target; // the request target exactly as sent, query included
        QMap<QString, QString> query; // decoded query parameters (the first of equal names)
        QMap<QString, QString> headers; // request headers, names in lower case
        int remotePort = 0; // the client's side of the connection: equal ports, one connection
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        bool withContentLength = true; // false: chunked, no Content-Length header
        QString location; // set with a 3xx status: the redirect target
        qint64 dropAfterBytes = -1; // >= 0: close the connection after that many body bytes (a real
                                    // failure also when it is the whole body: the length then claims more)
        int delayMs = 0; // wait before answering
        int stallMs = 0; // after the headers and half the body, send nothing for this long
        int trickleBytesPerSecond = 0; // > 0: the body goes out at about this rate, in tenth-second steps
        QMap<QString, QString> headers; // more response headers, e.g. ETag
    };
    using Handler = std::function<Reply(const Request&)>;

    TestHttpServer();
    virtual ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>" ("https://" for TestHttpsServer)
    QString url(const QString& pathAndQuery) const; // baseUrl() + pathAndQuery

    // GET path answers 200 with the body and its Content-Length.
    void setFile(const QString& path, const QByteArray& body);
    void setReply(const QString& path, const Reply& reply);
    void setHandler(const QString& path, Handler handler);
    // Unknown paths answer 404.

    QList<Request> requests() const; // every request so far, in order (thread-safe copy)
    QList<Request> requestsFor(const QString& path) const;

protected:
    enum class Transport { Plain, Tls };
    explicit TestHttpServer(Transport transport);
    QString certificateFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The same server over TLS. Its certificate (self-signed, for the IP address
// 127.0.0.1) is made with the openssl command for each instance; a client
// trusts it through certificatePath(), e.g. HttpOptions::caBundlePath.
class TestHttpsServer final : public TestHttpServer {
public:
    TestHttpsServer();
    QString certificatePath() const { return certificateFile(); }
};

} // namespace vz::test
