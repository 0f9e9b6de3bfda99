#pragma once

#include "E2eFixture.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace vz::test {

// nginx (Debian's nginx-light) serving the update folder with the site
// configuration the repository ships, on a free loopback port, with a prefix,
// main configuration and pid file of its own under the work folder. It runs
// as an unprivileged user (as "nobody" when the test runs as root) and is
// stopped by its pid.
class NginxServer final : public UpdateServer {
public:
    // `editSite`: changes the shipped site's text before it is used.
    using SiteEdit = std::function<QString(const QString&)>;
    NginxServer(const QString& root, const QString& workFolder, SiteEdit editSite = {});
    ~NginxServer() override;
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool started() const override { return m_port > 0; }
    QString url(const QString& path) const override;
    QStringList reports() const override;
    // The access log: "<time> <address> "<request>" <status> <bytes> "<Range>" "<If-None-Match>"".
    QStringList accessLines() const;
    QString errorLog() const;

private:
    bool startOnce(const QString& root);
    void stop();

    QString m_prefix;
    SiteEdit m_editSite;
    QProcess m_process;
    int m_port = 0;
};

} // namespace vz::test
