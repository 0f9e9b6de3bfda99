#pragma once

#include "platform/UniqueFd.h"
#include "platform/http/HostResolver.h"
#include "platform/http/HttpClient.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>

namespace vz {

// HttpClient that speaks HTTP/1.1 itself over a TCP socket for http://
// locations and hands https:// ones, given or redirected to, to `secure`,
// and every location while a proxy is set in the environment.
// A resident program that checks a plain location never loads a TLS stack:
// libcurl brings OpenSSL, GnuTLS and Kerberos with it, which stay in memory
// for good once loaded. Redirects are followed (http and https only), error
// statuses raised, nothing logged; one connection is kept open for the next
// call to the same server; calls take turns.
class PlainHttpClient final : public HttpClient {
public:
    // Without `secure`, libcurl's client with the same options (libcurl is
    // loaded only at its first transfer).
    explicit PlainHttpClient(
        HttpOptions options = {}, std::unique_ptr<HttpClient> secure = {}, HostResolver resolver = HostResolver());
    ~PlainHttpClient() override;
    PlainHttpClient(const PlainHttpClient&) = delete;
    PlainHttpClient& operator=(const PlainHttpClient&) = delete;

    HttpResponse get(const QString& url, QIODevice& body, const HttpProgress& progress = {}) override;
    HttpResponse fetch(
        const QString& url, const HttpRequest& request, QIODevice& body, const HttpProgress& progress = {}) override;
    void abort() override;

    const HttpOptions& options() const { return m_options; }

private:
    friend class PlainTransfer;

    HttpOptions m_options;
    std::unique_ptr<HttpClient> m_secure;
    HostResolver m_resolver;
    std::mutex m_busy;
    std::atomic<bool> m_aborted {false};
    // The connection kept open from the last call, and whom it reaches ("host:port").
    UniqueFd m_socket;
    QByteArray m_peer;
};

} // namespace vz
