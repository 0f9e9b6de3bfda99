/*
 * Runs a small HTTP or HTTPS server on the loopback address inside the test process and lets tests
 * decide each reply, including slow, stalled and broken ones. The constructor binds a free port
 * and starts a listening thread. Each GET request then goes through serve(), which records it and
 * looks up the handler for its path, and answer(), which turns the handler's reply into a
 * response. Handlers and records are shared between the server's threads and the test under one
 * mutex; a second mutex and a signal cut waits short when the server stops.
 */
#include "common/http/TestHttpServer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vz::test {

namespace {

constexpr auto Host = "127.0.0.1";

// A self-signed certificate for 127.0.0.1 in a folder that lives as long as the server.
class SelfSignedCertificate {
public:
    SelfSignedCertificate()
    {
        // Throwing in the constructor means that a finished object has both files in place.
        if (!m_folder.isValid()) {
            throw std::runtime_error("no temporary folder for the test certificate");
        }
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        // The key is written without a passphrase, so the server can load it unattended. The
        // address is also given as an alternative name, since that is where clients look when they
        // check a certificate against an IP address.
        openssl.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                keyPath(), QStringLiteral("-out"), certificatePath()});
        // waitForFinished() is also false when the program couldn't be started, for instance
        // because it isn't installed. The merged channels put openssl's own error output into the
        // message.
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit
            || openssl.exitCode() != 0) {
            throw std::runtime_error("openssl could not make the test certificate: "
                + openssl.errorString().toStdString() + " " + openssl.readAll().toStdString());
        }
    }

    QString certificatePath() const { return m_folder.filePath(QStringLiteral("certificate.pem")); }
    QString keyPath() const { return m_folder.filePath(QStringLiteral("key.pem")); }

private:
    QTemporaryDir m_folder;
};

} // namespace

struct TestHttpServer::Impl {
    explicit Impl(Transport transport);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void serve(const httplib::Request& request, httplib::Response& response);
    void answer(const Reply& reply, httplib::Response& response);
    // Waits; false when the server is stopping, so no handler outlives it.
    bool pause(int ms);

    // Declared before the server and so destroyed after it: the certificate's folder remains while
    // the server exists.
    std::unique_ptr<SelfSignedCertificate> certificate;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    QString scheme;

    // Guards handlers and requests.
    mutable std::mutex mutex;
    QMap<QString, Handler> handlers;
    QList<Request> requests;

    // Guards stopping alone, so a handler that waits doesn't block the recording of other
    // requests.
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;
};

TestHttpServer::Impl::Impl(Transport transport)
{
    // A client that hangs up must not kill the test process while a reply is written.
    std::signal(SIGPIPE, SIG_IGN);

    if (transport == Transport::Tls) {
        certificate = std::make_unique<SelfSignedCertificate>();
        // Named variables, because the server's constructor gets bare pointers into these arrays.
        const QByteArray certificateFile = certificate->certificatePath().toLocal8Bit();
        const QByteArray keyFile = certificate->keyPath().toLocal8Bit();
        server = std::make_unique<httplib::SSLServer>(certificateFile.constData(), keyFile.constData());
        scheme = QStringLiteral("https");
    } else {
        server = std::make_unique<httplib::Server>();
        scheme = QStringLiteral("http");
    }
    if (!server->is_valid()) {
        throw std::runtime_error("the test HTTP server could not be set up");
    }
    // Short, so that stopping never waits long for an idle kept-alive connection.
    server->set_keep_alive_timeout(1);
    server->Get(
        ".*", [this](const httplib::Request& request, httplib::Response& response) { serve(request, response); });

    // Binding before the thread starts makes the port known, and a failure can be thrown from
    // here.
    port = server->bind_to_any_port(Host);
    if (port <= 0) {
        throw std::runtime_error("the test HTTP server could not bind to 127.0.0.1");
    }
    thread = std::thread([this] { server->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Returning only once the server runs lets a test send its first request straight away.
    while (!server->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The destructor doesn't run for a constructor that throws, and destroying a thread
            // that is still joinable ends the process, so it is joined here.
            server->stop();
            thread.join();
            throw std::runtime_error("the test HTTP server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestHttpServer::Impl::~Impl()
{
    {
        // Set under the mutex, so a handler just about to wait in pause() can't miss it. The waits
        // must be ended before the join, as the listening thread finishes after its handlers.
        const std::lock_guard lock(stopMutex);
        stopping = true;
    }
    stopSignal.notify_all();
    server->stop();
    thread.join();
}

bool TestHttpServer::Impl::pause(int ms)
{
    std::unique_lock lock(stopMutex);
    // wait_for() returns the value of the condition: true when stopping, which is turned into
    // false here, and false when the time has simply run out. Once stopping is set, it returns
    // without waiting.
    return !stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
}

void TestHttpServer::Impl::serve(const httplib::Request& request, httplib::Response& response)
{
    Request recorded;
    recorded.path = QString::fromStdString(request.path);
    recorded.target = QString::fromStdString(request.target);
    recorded.remotePort = request.remote_port;
    // A name may occur more than once; the first value is kept, so ?a=1&a=2 is recorded with a as
    // 1.
    for (const auto& [name, value] : request.params) {
        const QString key = QString::fromStdString(name);
        if (!recorded.query.contains(key)) {
            recorded.query.insert(key, QString::fromStdString(value));
        }
    }
    for (const auto& [name, value] : request.headers) {
        // Header names don't depend on case, so they are stored in lower case and tests must look
        // them up that way.
        const QString key = QString::fromStdString(name).toLower();
        if (!recorded.headers.contains(key)) {
            recorded.headers.insert(key, QString::fromStdString(value));
        }
    }

    // The handlers answer a Range themselves (or ignore it, as some servers
    // do); the library would otherwise cut their body once more. The request
    // is the library's own non-const object, only handed over as const.
    const_cast<httplib::Request&>(request).ranges.clear();

    Handler handler;
    {
        // The request is recorded before it is answered, so a test can see one that still hangs.
        // The handler is copied and called outside the lock: it may block for long or use the
        // server's own methods without holding up the others.
        const std::lock_guard lock(mutex);
        requests.append(recorded);
        handler = handlers.value(recorded.path);
    }
    if (!handler) {
        response.status = 404;
        response.set_content("Not Found", "text/plain");
        return;
    }
    answer(handler(recorded), response);
}

void TestHttpServer::Impl::answer(const Reply& reply, httplib::Response& response)
{
    // A delay cut short by the server's stopping gives 503 instead of the planned reply.
    if (reply.delayMs > 0 && !pause(reply.delayMs)) {
        response.status = 503;
        return;
    }
    response.status = reply.status;
    if (!reply.location.isEmpty()) {
        response.set_header("Location", reply.location.toStdString());
    }
    for (auto header = reply.headers.cbegin(); header != reply.headers.cend(); ++header) {
        response.set_header(header.key().toStdString(), header.value().toStdString());
    }

    // Shared, because the library calls the provider after this function has returned and copies
    // it along the way.
    const auto body = std::make_shared<const std::string>(reply.body.toStdString());
    const size_t size = body->size();
    // A negative value means no drop. A value beyond the body is limited to its size.
    const bool drop = reply.dropAfterBytes >= 0;
    const size_t dropAt = drop ? std::min(static_cast<size_t>(reply.dropAfterBytes), size) : size;
    const int stallMs = reply.stallMs;
    // The stall comes halfway through the body; for a body of 0 or 1 bytes that is before the
    // first byte.
    const size_t stallAt = stallMs > 0 ? size / 2 : size;
    const bool chunked = !reply.withContentLength;
    // The amount for a tenth of a second: 1000 bytes per second gives pieces of 100. At least one
    // byte is sent per piece, or a rate below 10 would make no progress.
    const size_t trickleStep = reply.trickleBytesPerSecond > 0
        ? std::max<size_t>(1, static_cast<size_t>(reply.trickleBytesPerSecond) / 10)
        : 0;

    // Sends up to the next point of misbehaviour per call; false breaks the connection.
    auto provide = [this, body, size, drop, dropAt, stallMs, stallAt, chunked, trickleStep, stalled = false](
                       size_t offset, httplib::DataSink& sink) mutable {
        // The offset is what has been sent so far. With a body of 100 bytes and a drop after 30,
        // the first call sends 30 and the second ends up here.
        if (drop && offset >= dropAt) {
            return false;
        }
        // The first piece goes out at once, and each later one after a tenth of a second.
        if (trickleStep > 0 && offset > 0 && !pause(100)) {
            return false;
        }
        // The flag makes the pause happen once. A body of 100 bytes goes out as 50, then the
        // pause, then the other 50. If the drop comes before the halfway point, the connection
        // ends without a stall.
        if (stallMs > 0 && !stalled && offset >= stallAt) {
            stalled = true;
            if (!pause(stallMs)) {
                return false;
            }
        }
        size_t end = drop ? dropAt : size;
        if (stallMs > 0 && !stalled) {
            end = std::min(end, stallAt);
        }
        if (trickleStep > 0) {
            end = std::min(end, offset + trickleStep);
        }
        if (end > offset && !sink.write(body->data() + offset, end - offset)) {
            return false;
        }
        // Without a length the client learns the end from the closing chunk that done() sends.
        // When dropping it is held back, so even a complete body looks cut off.
        if (chunked && end == size && !drop) {
            sink.done();
        }
        return true;
    };

    const std::string type = "application/octet-stream";
    if (chunked) {
        response.set_chunked_content_provider(
            type, [provide](size_t offset, httplib::DataSink& sink) mutable { return provide(offset, sink); });
    } else if (drop || stallMs > 0 || trickleStep > 0) {
        // Dropping after the whole body is still a failure: the length claims one byte more.
        const size_t declared = drop && dropAt == size ? size + 1 : size;
        // The library goes on calling until the declared length is reached. The extra byte
        // therefore brings one more call, in which the drop takes effect.
        response.set_content_provider(declared, type,
            [provide](size_t offset, size_t, httplib::DataSink& sink) mutable { return provide(offset, sink); });
    } else {
        response.set_content(*body, type);
    }
}

TestHttpServer::TestHttpServer()
    : TestHttpServer(Transport::Plain)
{
}

TestHttpServer::TestHttpServer(Transport transport)
    : m_impl(std::make_unique<Impl>(transport))
{
}

// Defined here because destroying the unique_ptr needs the complete Impl.
TestHttpServer::~TestHttpServer() = default;

int TestHttpServer::port() const
{
    return m_impl->port;
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_impl->scheme).arg(m_impl->port);
}

QString TestHttpServer::url(const QString& pathAndQuery) const
{
    // Joined as it is, so the argument has to begin with a slash.
    return baseUrl() + pathAndQuery;
}

void TestHttpServer::setFile(const QString& path, const QByteArray& body)
{
    Reply reply;
    reply.body = body;
    setReply(path, reply);
}

void TestHttpServer::setReply(const QString& path, const Reply& reply)
{
    // The handler keeps its own copy, so changing the reply afterwards has no effect on the
    // server.
    setHandler(path, [reply](const Request&) { return reply; });
}

void TestHttpServer::setHandler(const QString& path, Handler handler)
{
    const std::lock_guard lock(m_impl->mutex);
    // Replaces an earlier handler for the path; a request already being answered goes on with the
    // copy it took.
    m_impl->handlers[path] = std::move(handler);
}

QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    const std::lock_guard lock(m_impl->mutex);
    // A copy made under the lock, so the test can go through it while further requests come in.
    return m_impl->requests;
}

QList<TestHttpServer::Request> TestHttpServer::requestsFor(const QString& path) const
{
    QList<Request> matching;
    const std::lock_guard lock(m_impl->mutex);
    for (const Request& request : m_impl->requests) {
        // Compares the path without its query, so requests with different parameters are found
        // together.
        if (request.path == path) {
            matching.append(request);
        }
    }
    return matching;
}

QString TestHttpServer::certificateFile() const
{
    // Empty for a plain server. The file is removed with the server, so the path must not be used
    // after that.
    return m_impl->certificate ? m_impl->certificate->certificatePath() : QString();
}

TestHttpsServer::TestHttpsServer()
    : TestHttpServer(Transport::Tls)
{
}

} // namespace vz::test
