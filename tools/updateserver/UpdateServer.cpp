/*
 * Answers GET requests on the loopback address through an httplib server. The script route records
 * a report and may pass it on to another local port; other paths are looked up in the static
 * folder and streamed. The caller binds first, then calls run(), which blocks until another thread
 * calls stop(). Handlers run on the library's worker threads and use the folder and logs through
 * references and pointers, so those must outlive the server. The forward port is a plain int they
 * read, so set it before run().
 */
#include "tools/updateserver/UpdateServer.h"

#include "tools/updateserver/LineFile.h"
#include "tools/updateserver/ReportLog.h"
#include "tools/updateserver/StaticFolder.h"

#include <QFile>

#include <sys/socket.h>

#include <httplib.h>

#include <stdexcept>

namespace vz::updateserver {

namespace {

constexpr auto Host = "127.0.0.1";
// Upper limit for one read, so a large file is not held in memory whole: 150000 bytes go out as
// 65536, 65536 and 18928.
constexpr size_t Chunk = 64 * 1024;

QString queryValue(const httplib::Request& request, const char* key)
{
    return request.has_param(key) ? QString::fromStdString(request.get_param_value(key)) : QString();
}

std::string contentType(const QString& filePath)
{
    return filePath.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) ? "text/plain" : "application/octet-stream";
}

} // namespace

UpdateServer::UpdateServer(const StaticFolder& folder, ReportLog* reports, LineFile* accessLog)
    : m_folder(folder)
    , m_reports(reports)
    , m_accessLog(accessLog)
    , m_server(std::make_unique<httplib::Server>())
{
    // Short, so that stopping never waits long for an idle kept-alive connection.
    m_server->set_keep_alive_timeout(1);
    // The library's default shares the port (SO_REUSEPORT); a second server on a taken port must fail instead.
    m_server->set_socket_options([](int socket) {
        const int yes = 1;
        // Lets a restarted server bind again while old connections still linger in TIME_WAIT.
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Must be registered before the catch-all: httplib tries routes in order of registration, and
    // ".*" matches this path too.
    m_server->Get(ScriptPath,
        [this](const httplib::Request& request, httplib::Response& response) { serveScript(request, response); });
    m_server->Get(
        ".*", [this](const httplib::Request& request, httplib::Response& response) { serveFile(request, response); });
}

// Defined here because the header only forward-declares httplib::Server, and unique_ptr needs the
// complete type to delete it.
UpdateServer::~UpdateServer() = default;

int UpdateServer::bind(int port)
{
    if (port == 0) {
        const int chosen = m_server->bind_to_any_port(Host);
        if (chosen <= 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        return chosen;
    }
    if (!m_server->bind_to_port(Host, port)) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    return port;
}

bool UpdateServer::run()
{
    return m_server->listen_after_bind();
}

bool UpdateServer::isRunning() const
{
    return m_server->is_running();
}

void UpdateServer::stop()
{
    m_server->stop();
}

void UpdateServer::logAccess(const httplib::Request& request, const httplib::Response& response) const
{
    if (m_accessLog != nullptr) {
        m_accessLog->append(QStringLiteral("%1 %2 %3")
                                .arg(QString::fromStdString(request.method), QString::fromStdString(request.path))
                                .arg(response.status));
    }
}

void UpdateServer::serveScript(const httplib::Request& request, httplib::Response& response) const
{
    if (m_reports != nullptr) {
        // Comes before the forwarding, so the report is kept even when the other service does not
        // answer.
        m_reports->record(queryValue(request, "txt"), queryValue(request, "mid"));
    }
    response.status = 200;
    response.set_content("1", "text/plain");
    if (m_forwardPort > 0) {
        httplib::Client fleet(Host, m_forwardPort);
        const httplib::Headers headers {{"X-Real-IP", request.remote_addr}};
        // The target still holds the query string, so txt and mid travel along as they were sent.
        // The worker thread waits here for the answer.
        const auto answer = fleet.Get(request.target, headers);
        if (answer) {
            response.set_content(answer->body, "text/plain");
        } else {
            response.status = 502;
            response.set_content("Bad Gateway", "text/plain");
        }
    }
    logAccess(request, response);
}

void UpdateServer::serveFile(const httplib::Request& request, httplib::Response& response) const
{
    const StaticFolder::Lookup lookup = m_folder.find(QString::fromStdString(request.path));
    if (lookup.status == StaticFolder::Status::Refused) {
        response.status = 403;
        response.set_content("Forbidden", "text/plain");
        logAccess(request, response);
        return;
    }
    // Shared, because the content provider reads the file after this method has returned, and
    // std::function needs a callable it can copy.
    auto file = std::make_shared<QFile>(lookup.filePath);
    if (lookup.status == StaticFolder::Status::Missing || !file->open(QIODevice::ReadOnly)) {
        response.status = 404;
        response.set_content("Not Found", "text/plain");
        logAccess(request, response);
        return;
    }
    response.status = 200;
    logAccess(request, response);
    // Streamed from the file; the declared size becomes the Content-Length.
    const auto size = static_cast<size_t>(file->size());
    // The provider below treats an empty read as a failure, so an empty file is answered without
    // it.
    if (size == 0) {
        response.set_content(std::string(), contentType(lookup.filePath));
        return;
    }
    response.set_content_provider(
        size, contentType(lookup.filePath), [file](size_t offset, size_t length, httplib::DataSink& sink) {
            // The offset comes from the library and need not start at 0, for instance when a
            // client asks for a byte range.
            if (!file->seek(static_cast<qint64>(offset))) {
                return false;
            }
            const QByteArray chunk = file->read(static_cast<qint64>(std::min(length, Chunk)));
            // An empty read means the file shrank or failed after its size was declared; false
            // breaks off the transfer.
            return !chunk.isEmpty() && sink.write(chunk.constData(), static_cast<size_t>(chunk.size()));
        });
}

} // namespace vz::updateserver
