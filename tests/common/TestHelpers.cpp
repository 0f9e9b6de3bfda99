/*
 * Gives tests control over what lies outside their own objects: the TZ variable, files on disk and
 * the Qt event loop. Environment, file and time-out failures detected here are thrown as
 * std::runtime_error, so a test stops at the cause instead of comparing empty data.
 */
#include "common/TestHelpers.h"

#include "discovery/check/UpdateCheck.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <stdexcept>

#include <time.h>

namespace vz::test {

ScopedTimeZone::ScopedTimeZone(const QByteArray& zone)
    : m_wasSet(qEnvironmentVariableIsSet("TZ"))
    , m_previous(qgetenv("TZ"))
{
    // The C library keeps the zone it last worked out, so tzset() has to follow each change of TZ.
    qputenv("TZ", zone);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    // An unset TZ means the machine's zone while an empty one does not, so the two are restored
    // differently.
    if (m_wasSet) {
        qputenv("TZ", m_previous);
    } else {
        qunsetenv("TZ");
    }
    ::tzset();
}

RegionalSettings serbianRegionalSettings()
{
    return {QStringLiteral("d.M.yyyy"), QStringLiteral("HH:mm:ss")};
}

QString testDataPath(const QString& relative)
{
    const QByteArray root = qgetenv("VZ_TEST_DATA");
    if (root.isEmpty()) {
        throw std::runtime_error("VZ_TEST_DATA is not set");
    }
    return QString::fromLocal8Bit(root) + QLatin1Char('/') + relative;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

void writeProgram(const QString& path, const QByteArray& content)
{
    writeFile(path, content);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A short write counts as a failure too, not only an error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

void finishCheck(const UpdateCheck& check)
{
    // Generous: the longest a check can take is its own time-outs.
    const QDeadlineTimer deadline(std::chrono::minutes(3));
    // Events are pumped on this thread so that results posted to it from the download thread can
    // arrive; the short sleep keeps the loop from spinning.
    while (check.checkOutstanding()) {
        if (deadline.hasExpired()) {
            throw std::runtime_error("the update check did not end");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
}

} // namespace vz::test
