/*
 * Runs the installed chromium as a child process, once per call, to get a page's DOM or a picture
 * of it. Both operations pass their own arguments to run(), which puts the common switches in
 * front, waits for the end and leaves chromium's error output in m_error. Calls on one object
 * share its profile folder, so they build on each other's state.
 */
#include "HeadlessChromium.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace vz::test {

namespace {

QString chromiumPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

} // namespace

HeadlessChromium::HeadlessChromium() = default;

bool HeadlessChromium::available()
{
    return !chromiumPath().isEmpty();
}

QString HeadlessChromium::run(const QStringList& arguments)
{
    QStringList all {QStringLiteral("--headless"), QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
        QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
        QStringLiteral("--user-data-dir=%1").arg(m_profile.path())};
    // Chromium's sandbox refuses to start as root; an ordinary user keeps it.
    if (::geteuid() == 0) {
        all << QStringLiteral("--no-sandbox");
    }
    all += arguments;
    QProcess process;
    process.start(chromiumPath(), all);
    // After a timeout the process is still running, so it is killed and waited for before its
    // error output is read. The exit code has meaning only after a normal exit, hence the order of
    // the checks.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        m_error = QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    m_error = QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString HeadlessChromium::dumpDom(const QString& url)
{
    return run({QStringLiteral("--dump-dom"), url});
}

bool HeadlessChromium::screenshot(const QString& url, const QString& pngPath, int width, int height)
{
    // Success is judged by the file being there, so a picture left from an earlier run must go
    // first.
    QFile::remove(pngPath);
    run({QStringLiteral("--hide-scrollbars"), QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
        QStringLiteral("--screenshot=%1").arg(pngPath), url});
    return QFile::exists(pngPath);
}

} // namespace vz::test
