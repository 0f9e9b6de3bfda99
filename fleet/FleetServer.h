#pragma once

#include "fleet/FleetConfig.h"
#include "fleet/FleetStore.h"
#include "fleet/ReportIntake.h"
#include "fleet/StopWatcher.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace vz::fleet {

// The service: the web log script's other end at /logs/writelogfile.php and
// the fleet view at /, on the configured address; the stop rule checked
// every few seconds on a thread of its own.
class FleetServer {
public:
    FleetServer(const FleetConfig& config, FleetStore& store);
    ~FleetServer();
    FleetServer(const FleetServer&) = delete;
    FleetServer& operator=(const FleetServer&) = delete;

    // Binds (port 0: one the system picks) and serves on threads of its own.
    void start();
    int port() const { return m_port; }
    // Serves until stop() (from another thread or a signal handler's helper).
    void wait();
    void stop();

    ReportIntake& intake() { return m_intake; }
    QByteArray page();
    // One pass of the stop rule; also what the watcher thread runs.
    QList<ReleaseKey> checkStops();

private:
    void watch();

    const FleetConfig m_config;
    FleetStore& m_store;
    ReportIntake m_intake;
    StopWatcher m_stops;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_listener;
    std::thread m_watcher;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    int m_port = 0;
};

} // namespace vz::fleet
