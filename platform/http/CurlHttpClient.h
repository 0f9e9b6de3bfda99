#pragma once

#include "platform/http/HttpClient.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vz {

// HttpClient over libcurl's easy interface: redirects followed (http and
// https only), error statuses raised, nothing logged. One handle serves every
// call of a client, so a server that keeps connections open is not asked for
// a new one (nor a new TLS session) at each call; calls take turns.
class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(HttpOptions options = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpResponse get(const QString& url, QIODevice& body, const HttpProgress& progress = {}) override;
    HttpResponse fetch(
        const QString& url, const HttpRequest& request, QIODevice& body, const HttpProgress& progress = {}) override;
    void abort() override;

    const HttpOptions& options() const { return m_options; }

private:
    struct HandleDeleter {
        void operator()(void* handle) const;
    };

    HttpOptions m_options;
    std::mutex m_busy;
    std::unique_ptr<void, HandleDeleter> m_handle;
    std::atomic<bool> m_aborted {false};
};

} // namespace vz
