/*
 * Runs a real nginx as a child process of a test and reads back what it logged. The constructor
 * prepares a private folder tree and then tries to start the server, each attempt with a newly
 * chosen port and newly written configuration files, and with a clean stop after a failure. The
 * port member stays 0 until a start has succeeded, so it is both the retry condition and the
 * answer to whether the server is up. The log readers share nothing with the process but the files
 * under the prefix.
 */
#include "NginxServer.h"

#include "common/TestHelpers.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vz::test {

namespace {

constexpr uid_t Nobody = 65534;

// A port the system gives out free at this moment.
int freeLoopbackPort()
{
    // The port in the zeroed address is 0, which asks the kernel to choose one at bind;
    // getsockname then tells which.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        // Any failure before this leaves 0, which startOnce takes as a failed attempt.
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

// Empty parts are dropped, so the newline that ends a log does not add an empty last entry.
QStringList lines(const QString& path)
{
    return QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool portAnswers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool open = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return open;
}

} // namespace

// A failure is not thrown: the object is built all the same, and started() then gives false.
NginxServer::NginxServer(const QString& root, const QString& workFolder, SiteEdit editSite)
    : m_prefix(workFolder + QStringLiteral("/nginx"))
    , m_editSite(std::move(editSite))
{
    QDir().mkpath(m_prefix + QStringLiteral("/logs"));
    QDir().mkpath(m_prefix + QStringLiteral("/tmp"));
    // Only root may give files away, and only then does startOnce switch to the other user.
    if (::geteuid() == 0) {
        // The unprivileged server must read the update folder and write its prefix.
        QFile::setPermissions(workFolder,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        for (const QString& path : {m_prefix, m_prefix + QStringLiteral("/logs"), m_prefix + QStringLiteral("/tmp")}) {
            if (::chown(QFile::encodeName(path).constData(), Nobody, Nobody) != 0) {
                return;
            }
        }
    }
    // Another process may take the chosen port first; then another one is tried.
    for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
        // A failed attempt can leave a process that runs but never answered, and QProcess cannot
        // start a second one before that has ended.
        if (!startOnce(root)) {
            stop();
        }
    }
}

NginxServer::~NginxServer()
{
    stop();
}

bool NginxServer::startOnce(const QString& root)
{
    const int port = freeLoopbackPort();
    if (port <= 0) {
        return false;
    }
    // The shipped site, with this test's address, folder and log files.
    QString site = QString::fromUtf8(readAll(QStringLiteral(VZ_NGINX_SITE)));
    // The edit comes before the replacements below, so the listen, root and log lines it leaves or
    // adds are still redirected into the work folder.
    if (m_editSite) {
        site = m_editSite(site);
    }
    site.replace(QRegularExpression(QStringLiteral("(?m)^    listen [^;]*;")),
        QStringLiteral("    listen 127.0.0.1:%1;").arg(port));
    site.replace(QRegularExpression(QStringLiteral("(?m)^    root [^;]*;")), QStringLiteral("    root %1;").arg(root));
    // Only the folder changes; the file names stay, and reports() and accessLines() look for them
    // by name.
    site.replace(QStringLiteral("/var/log/nginx/"), m_prefix + QStringLiteral("/logs/"));
    writeFile(m_prefix + QStringLiteral("/site.conf"), site.toUtf8());

    const QString tmp = m_prefix + QStringLiteral("/tmp");
    // With "daemon off" the master stays the very process QProcess started, which the pid
    // comparison in stop() depends on. Every path is inside the prefix, so an unprivileged user
    // can write them.
    const QString main = QStringLiteral("daemon off;\n"
                                        "worker_processes 1;\n"
                                        "pid %1/nginx.pid;\n"
                                        "error_log %1/logs/error.log warn;\n"
                                        "events { worker_connections 64; }\n"
                                        "http {\n"
                                        "    access_log off;\n"
                                        "    client_body_temp_path %2/body;\n"
                                        "    proxy_temp_path %2/proxy;\n"
                                        "    fastcgi_temp_path %2/fastcgi;\n"
                                        "    uwsgi_temp_path %2/uwsgi;\n"
                                        "    scgi_temp_path %2/scgi;\n"
                                        "    default_type application/octet-stream;\n"
                                        "    include %1/site.conf;\n"
                                        "}\n")
                             .arg(m_prefix, tmp);
    writeFile(m_prefix + QStringLiteral("/nginx.conf"), main.toUtf8());
    // A pid file left by an earlier attempt would meet half of the wait condition below before
    // this nginx is ready.
    QFile::remove(m_prefix + QStringLiteral("/nginx.pid"));

    // The -e option covers messages nginx writes before it has read the error_log line of its
    // configuration.
    QStringList arguments {QStringLiteral("-p"), m_prefix, QStringLiteral("-c"),
        m_prefix + QStringLiteral("/nginx.conf"), QStringLiteral("-e"), m_prefix + QStringLiteral("/logs/error.log")};
    QString program = QStringLiteral("/usr/sbin/nginx");
    // setpriv drops the ids and then turns into nginx by exec, so the child's pid is still the
    // master's. Prepending builds the list from back to front: it ends as --reuid, --regid,
    // --clear-groups, --, the nginx path, then the nginx options.
    if (::geteuid() == 0) {
        arguments.prepend(program);
        arguments.prepend(QStringLiteral("--"));
        arguments.prepend(QStringLiteral("--clear-groups"));
        arguments.prepend(QStringLiteral("--regid=%1").arg(Nobody));
        arguments.prepend(QStringLiteral("--reuid=%1").arg(Nobody));
        program = QStringLiteral("setpriv");
    }
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000)) {
        return false;
    }
    const QDeadlineTimer deadline(15000);
    // The state is checked too, so an nginx that exits at once, for instance because its port was
    // taken, does not use up the 15 seconds.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        // Both are needed: a foreign process on the port would also accept the connection, and the
        // pid file alone does not show that the port answers.
        if (QFile::exists(m_prefix + QStringLiteral("/nginx.pid")) && portAnswers(port)) {
            m_port = port;
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

void NginxServer::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    bool ok = false;
    // Text that is no number leaves ok false, and the process is then ended through QProcess
    // instead.
    const qint64 pid = QString::fromLatin1(readAll(m_prefix + QStringLiteral("/nginx.pid"))).trimmed().toLongLong(&ok);
    // By the pid it wrote: the master then ends its worker too.
    if (ok && pid == m_process.processId()) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    } else {
        m_process.terminate();
    }
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Makes started() false and lets the constructor's loop go on to its next attempt.
    m_port = 0;
}

QString NginxServer::url(const QString& path) const
{
    // The path goes in last, so a percent escape in it, such as %20, is not taken for a
    // placeholder.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QStringList NginxServer::reports() const
{
    QStringList reports;
    static const QRegularExpression target(QStringLiteral("\"/logs/writelogfile\\.php\\?([^\"]*)\""));
    for (const QString& line : lines(m_prefix + QStringLiteral("/logs/vazazezaduz-reports.log"))) {
        const QRegularExpressionMatch match = target.match(line);
        if (!match.hasMatch()) {
            continue;
        }
        const QUrlQuery query(match.captured(1));
        const QString text = query.queryItemValue(QStringLiteral("txt"), QUrl::FullyDecoded);
        const QString mid = query.queryItemValue(QStringLiteral("mid"), QUrl::FullyDecoded);
        // The digest is taken over the decoded text in UTF-8 and compared as lower-case hex, so a
        // text cut or altered on its way gives "bad-mid".
        const QString expected
            = QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
        reports << QStringLiteral("%1\t%2\t%3")
                       .arg(text, mid, mid == expected ? QStringLiteral("ok") : QStringLiteral("bad-mid"));
    }
    return reports;
}

QStringList NginxServer::accessLines() const
{
    return lines(m_prefix + QStringLiteral("/logs/vazazezaduz-access.log"));
}

QString NginxServer::errorLog() const
{
    return QString::fromUtf8(readAll(m_prefix + QStringLiteral("/logs/error.log")));
}

} // namespace vz::test
