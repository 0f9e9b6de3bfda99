#include "tests/standins/StandinBehaviour.h"

#include "platform/ipc/ResultMessageClient.h"
#include "platform/ipc/ResultSocketLocation.h"
#include "support/Win1250.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QThread>

#include <cstdio>

namespace vz::standin {

namespace {

// The environment variable when set (even empty), else the file's key; nothing when neither.
std::optional<QString> setting(const QSettings& file, const QString& key, const QString& environmentVariable)
{
    // The array is kept in a variable because constData() points into it during both calls.
    const QByteArray name = environmentVariable.toLatin1();
    if (qEnvironmentVariableIsSet(name.constData())) {
        return qEnvironmentVariable(name.constData());
    }
    if (file.contains(key)) {
        return file.value(key).toString();
    }
    return std::nullopt;
}

// Missing, empty or non-numeric text gives the fallback: " 5 " is 5, while "5x" is the fallback.
int toInt(const std::optional<QString>& text, int fallback)
{
    bool ok = false;
    const int value = text ? text->trimmed().toInt(&ok) : 0;
    return ok ? value : fallback;
}

} // namespace

Behaviour Behaviour::load(const QString& programFolder, const QString& environmentPrefix, int defaultCode)
{
    const QSettings file(programFolder + QStringLiteral("/standin.ini"), QSettings::IniFormat);
    Behaviour behaviour;

    const std::optional<QString> code
        = setting(file, QStringLiteral("code"), environmentPrefix + QStringLiteral("_CODE"));
    // Three outcomes: no setting gives the default code, blank or "none" leaves the code unset,
    // and other text that is no number gives the default again. A variable set to nothing
    // therefore silences the message even when the file says code=5.
    if (!code) {
        behaviour.code = defaultCode;
    } else if (const QString text = code->trimmed(); !text.isEmpty() && text != QStringLiteral("none")) {
        behaviour.code = toInt(text, defaultCode);
    }
    behaviour.delayMs
        = toInt(setting(file, QStringLiteral("delayMs"), environmentPrefix + QStringLiteral("_DELAY_MS")), 0);
    behaviour.exitCode
        = toInt(setting(file, QStringLiteral("exitCode"), environmentPrefix + QStringLiteral("_EXIT_CODE")), 0);
    behaviour.writeLog
        = toInt(setting(file, QStringLiteral("writeLog"), environmentPrefix + QStringLiteral("_WRITE_LOG")), 1) != 0;
    // The file's socket key counts only while the variable is not set at all.
    behaviour.socketName = qEnvironmentVariableIsSet(ResultSocketEnvironmentVariable)
        ? resultSocketNameFromEnvironment()
        : file.value(QStringLiteral("socket"), DefaultResultSocketName).toString();
    return behaviour;
}

bool sendResult(const Behaviour& behaviour, int message)
{
    if (!behaviour.code) {
        return true;
    }
    switch (sendResultMessage(behaviour.socketName, message, *behaviour.code)) {
    case SendResult::Delivered:
        return true;
    case SendResult::NotListening:
        std::fprintf(stderr, "standin: nothing listens on '%s'\n", qPrintable(behaviour.socketName));
        return false;
    case SendResult::NotConfirmed:
        std::fputs("standin: the result message was not confirmed\n", stderr);
        return false;
    }
    // Reached only by a value outside the three enumerators; without it the function could end
    // without returning a value.
    return false;
}

QString newLogFilePath(const QString& folder, const QString& baseName)
{
    QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz"));
    return folder + QLatin1Char('/') + baseName + QLatin1Char('_') + stamp + QStringLiteral(".txt");
}

bool writeAnsiFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray bytes = toAnsi(text);
    // Compares bytes, not characters; a short write or the -1 of a failed one gives false.
    return file.write(bytes) == bytes.size();
}

int run(int argc, char** argv, const Program& program)
{
    // Must exist before the program's folder and arguments are asked for. No event loop is
    // started.
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString folder = QCoreApplication::applicationDirPath();
    const Behaviour behaviour = Behaviour::load(folder, program.environmentPrefix, 0);

    // A negative delay would turn into a huge unsigned wait, so it is raised to 0.
    QThread::msleep(static_cast<unsigned long>(qMax(0, behaviour.delayMs)));
    if (behaviour.writeLog) {
        const QString path = newLogFilePath(folder + QLatin1Char('/') + program.logFolder, program.logBaseName);
        writeAnsiFile(path, program.logText(arguments, behaviour));
    }
    sendResult(behaviour, program.resultMessage);
    // The configured code is returned even when the log or the message failed.
    return behaviour.exitCode;
}

} // namespace vz::standin
