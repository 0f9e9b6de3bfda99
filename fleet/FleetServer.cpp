/*
 * Serves the report address and the fleet view over HTTP and applies the stop rule at intervals.
 * start() binds first and only then launches the listener and watcher threads; stop() raises a
 * flag under m_mutex, wakes the waiters, ends the HTTP server and joins both threads. Page
 * requests and stop checks each build their own model from the stored reports, so they share the
 * store but no model.
 */
#include "fleet/FleetServer.h"

#include "fleet/FleetModel.h"
#include "fleet/FleetPage.h"

#include <httplib.h>

#include <stdexcept>

namespace vz::fleet {

FleetServer::FleetServer(const FleetConfig& config, FleetStore& store)
    : m_config(config)
    , m_store(store)
    , m_intake(store, config.floodCapPerHour)
    , m_stops(store, config.stopRule, config.stopCommand)
    , m_http(std::make_unique<httplib::Server>())
{
    m_http->Get("/logs/writelogfile.php", [this](const httplib::Request& request, httplib::Response& response) {
        QString source = QString::fromStdString(request.remote_addr);
        // Only the proxy in front may say whose report it passes on.
        if (source == m_config.trustProxy && request.has_header("X-Real-IP")) {
            // This address is what the flood cap counts by, so the header is ignored from any
            // other peer, which could otherwise pick a new address for each request.
            source = QString::fromStdString(request.get_header_value("X-Real-IP"));
        }
        // The query is cut from the raw target, so the parser gets it as sent, not decoded into
        // parameters. Without a question mark it is empty.
        const std::string& target = request.target;
        const auto question = target.find('?');
        const QByteArray query
            = question == std::string::npos ? QByteArray() : QByteArray::fromStdString(target.substr(question + 1));
        response.set_content(
            m_intake.take(query, source, QDateTime::currentDateTimeUtc()).toStdString(), "text/plain; charset=utf-8");
    });
    m_http->Get("/", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(page().toStdString(), "text/html; charset=utf-8");
    });
}

FleetServer::~FleetServer()
{
    stop();
}

void FleetServer::start()
{
    const std::string host = m_config.listen.toStdString();
    if (m_config.port == 0) {
        m_port = m_http->bind_to_any_port(host);
    } else {
        m_port = m_http->bind_to_port(host, m_config.port) ? m_config.port : -1;
    }
    // Both ways of binding signal failure as -1, so the throw comes before any thread exists.
    if (m_port <= 0) {
        throw std::runtime_error(
            QStringLiteral("adresa %1:%2 nije dostupna").arg(m_config.listen).arg(m_config.port).toStdString());
    }
    m_listener = std::thread([this] { m_http->listen_after_bind(); });
    m_watcher = std::thread([this] { watch(); });
}

void FleetServer::wait()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_stopping; });
}

// Can be called again, as the destructor does, because joinable() skips threads already joined. It
// must not run on the listener or watcher thread, which would then join itself.
void FleetServer::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_http->stop();
    if (m_listener.joinable()) {
        m_listener.join();
    }
    if (m_watcher.joinable()) {
        m_watcher.join();
    }
}

QByteArray FleetServer::page()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const FleetModel model(m_store.reports(), now, m_config.stuckAfterSecs);
    return renderFleetPage(model, m_store.stopped(), m_intake.counts(), now, m_config.stuckAfterSecs);
}

QList<ReleaseKey> FleetServer::checkStops()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return m_stops.check(FleetModel(m_store.reports(), now, m_config.stuckAfterSecs), now);
}

void FleetServer::watch()
{
    std::unique_lock lock(m_mutex);
    // wait_for gives false on a timeout, which runs a check, and true once m_stopping is set,
    // which ends the loop. The first check therefore comes one full interval after the start.
    while (!m_wake.wait_for(lock, std::chrono::seconds(m_config.stopCheckSecs), [this] { return m_stopping; })) {
        // Released during the check, so stop() can set its flag without waiting for the store. A
        // failed check is printed and the next interval tries again.
        lock.unlock();
        try {
            checkStops();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "vazazezaduz-fleet: provera pravila zaustavljanja: %s\n", error.what());
        }
        lock.lock();
    }
}

} // namespace vz::fleet
