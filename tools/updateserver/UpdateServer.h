#pragma once

#include <memory>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace vz::updateserver {

class LineFile;
class ReportLog;
class StaticFolder;

// HTTP on 127.0.0.1: files of the served folder (with Content-Length) and the
// web log script "/logs/writelogfile.php", which answers "1".
class UpdateServer {
public:
    // reports and accessLog may be null: then nothing is kept.
    UpdateServer(const StaticFolder& folder, ReportLog* reports, LineFile* accessLog);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // Binds 127.0.0.1:port (0: the system chooses) and gives the port; connections
    // are queued from here on. Throws std::runtime_error when the port is taken.
    int bind(int port);
    // Serves until stop(); false when the server could not run.
    bool run();
    bool isRunning() const;
    // From another thread, once isRunning(); the server's threads are joined when run() returns.
    void stop();

    static constexpr const char* ScriptPath = "/logs/writelogfile.php";

    // Each report is also passed on to the fleet service on 127.0.0.1:<port>,
    // as the nginx site does; the installation gets the service's answer.
    void forwardReportsTo(int port) { m_forwardPort = port; }

private:
    void serveFile(const httplib::Request& request, httplib::Response& response) const;
    void serveScript(const httplib::Request& request, httplib::Response& response) const;
    // Before the answer goes out, so a client that got its answer finds the line already there.
    void logAccess(const httplib::Request& request, const httplib::Response& response) const;

    const StaticFolder& m_folder;
    ReportLog* m_reports;
    LineFile* m_accessLog;
    int m_forwardPort = 0;
    std::unique_ptr<httplib::Server> m_server;
};

} // namespace vz::updateserver
