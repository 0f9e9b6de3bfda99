#include "platform/net/ProgramPinger.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <netdb.h>

#include <cerrno>

namespace vz {

namespace {

constexpr int StartLimitMs = 5000;
// Name resolution comes on top of the echo's own time-out.
constexpr int ResolveAllowanceMs = 5000;
constexpr qint64 OutputLimit = qint64 {64} * 1024;
constexpr int IcmpHeaderBytes = 8;

bool dottedAddress(const QString& host)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    return pattern.match(host).hasMatch();
}

} // namespace

ProgramPinger::ProgramPinger(QString program)
    : m_program(std::move(program))
{
}

EchoResult ProgramPinger::echo(const QString& host, const EchoOptions& options)
{
    if (!QFileInfo(m_program).isExecutable()) {
        throw IcmpSetupError(QStringLiteral("program za ping '%1' nije instaliran").arg(m_program), ENOENT);
    }
    EchoResult result;
    // A host that begins with "-" would be an option of the program.
    if (host.isEmpty() || host.startsWith(QLatin1Char('-'))) {
        result.errorCode = EAI_NONAME;
        result.errorText = QStringLiteral("neispravno ime računara '%1'").arg(host);
        return result;
    }
    const int waitSeconds = qMax(1, (options.timeoutMs + 999) / 1000);
    QStringList arguments {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
        QString::number(waitSeconds), QStringLiteral("-t"), QString::number(options.ttl), QStringLiteral("-s"),
        QString::number(options.dataSize)};
    if ((options.flags & EchoFlagDontFragment) != 0) {
        arguments << QStringLiteral("-M") << QStringLiteral("do");
    }
    arguments << QStringLiteral("--") << host;

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(m_program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(StartLimitMs)) {
        throw IcmpSetupError(
            QStringLiteral("program za ping '%1' ne može da se pokrene: %2").arg(m_program, process.errorString()),
            ENOEXEC);
    }
    if (!process.waitForFinished(waitSeconds * 1000 + ResolveAllowanceMs)) {
        process.kill();
        process.waitForFinished(StartLimitMs);
        result.errorCode = ETIMEDOUT;
        result.errorText = QStringLiteral("nema odgovora");
        return result;
    }
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput().left(OutputLimit));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError().left(OutputLimit)).trimmed();
    if (process.exitStatus() != QProcess::NormalExit) {
        throw IcmpSetupError(QStringLiteral("program za ping '%1' je prekinut").arg(m_program), EINTR);
    }
    if (errors.contains(QLatin1String("Operation not permitted")) || errors.contains(QLatin1String("socket"))) {
        throw IcmpSetupError(
            QStringLiteral("program za ping '%1' ne sme da šalje ICMP poruke: %2").arg(m_program, errors), EPERM);
    }
    static const QRegularExpression resolved(
        QStringLiteral("^PING \\S+ \\((\\d+\\.\\d+\\.\\d+\\.\\d+)\\)"), QRegularExpression::MultilineOption);
    if (const QRegularExpressionMatch match = resolved.match(output); match.hasMatch()) {
        result.resolvedAddress = match.captured(1);
    } else if (dottedAddress(host)) {
        result.resolvedAddress = host;
    }
    static const QRegularExpression reply(
        QStringLiteral("^(\\d+) bytes from (\\d+\\.\\d+\\.\\d+\\.\\d+).*time=([0-9.]+) ms"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = reply.match(output);
    if (process.exitCode() == 0 && match.hasMatch()) {
        result.replies = 1;
        result.replyAddress = match.captured(2);
        result.dataSize = qMax(0, match.captured(1).toInt() - IcmpHeaderBytes);
        result.rttMs = qRound(match.captured(3).toDouble());
        return result;
    }
    if (result.resolvedAddress.isEmpty()) {
        result.errorCode = EAI_NONAME;
        result.errorText = errors.isEmpty() ? QStringLiteral("ime računara nije pronađeno") : errors;
    } else {
        result.errorCode = ETIMEDOUT;
        result.errorText = QStringLiteral("nema odgovora");
    }
    return result;
}

QString ProgramPinger::lookupHostName(const QString& dottedAddress)
{
    return IcmpPinger::reverseLookup(dottedAddress);
}

PingerFactory systemPingers(QString pingProgram)
{
    return [pingProgram = std::move(pingProgram)]() -> std::unique_ptr<Pinger> {
        try {
            return std::make_unique<IcmpPinger>();
        } catch (const IcmpSetupError& socketError) {
            if (!QFileInfo(pingProgram).isExecutable()) {
                throw IcmpSetupError(
                    QStringLiteral("%1; program za ping '%2' nije instaliran").arg(socketError.message(), pingProgram),
                    socketError.errorCode());
            }
            return std::make_unique<ProgramPinger>(pingProgram);
        }
    };
}

} // namespace vz
