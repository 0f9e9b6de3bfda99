#pragma once

#include "platform/http/HttpClient.h"

namespace vz {

// HttpClient over libcurl's easy interface: one handle per call, redirects
// followed (http and https only), error statuses raised, nothing logged.
class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(HttpOptions options = {});

    HttpResponse get(const QString& url, QIODevice& body, const HttpProgress& progress = {}) override;
    QString getText(const QString& url) override;

    const HttpOptions& options() const { return m_options; }

private:
    HttpOptions m_options;
};

} // namespace vz
