#include "unattended/UnattendedMain.h"

#include "config/DM.h"
#include "config/InstallSettings.h"
#include "logging/status/StatusFile.h"
#include "logging/status/StatusReport.h"
#include "platform/Clock.h"
#include "platform/HeadlessProgram.h"
#include "platform/MachineState.h"
#include "platform/QSettingsStore.h"
#include "platform/TerminationRequest.h"
#include "platform/http/PlainHttpClient.h"
#include "platform/ipc/ResultSocketLocation.h"
#include "platform/journal/JournalWriter.h"
#include "platform/launch/WaitingProgramLauncher.h"
#include "platform/net/ConnectedState.h"
#include "platform/net/ProgramPinger.h"
#include "platform/process/ProcProcessControl.h"
#include "platform/services/SystemdServiceManager.h"
#include "platform/shell/PowerOff.h"
#include "platform/shell/ProgramOpener.h"
#include "unattended/StreamMessages.h"
#include "unattended/UnattendedService.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vz {

namespace {

// "A bad value stops the service" and other errors of the installation: the
// code systemd's units and sysexits call a configuration error.
constexpr int ConfigurationError = 78;
constexpr int UsageError = 2;

void printLine(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

QString usage()
{
    return QStringLiteral("Upotreba: vazazezaduz status [--json]\n"
                          "          vazazezaduz --unattended [--once]\n");
}

// What the installation knows as this program is the window program beside
// this file: its module row, its self-update and the restart after one.
ProgramInfo windowProgram()
{
    return ProgramInfo::fromArguments(HeadlessProgram::windowProgramBeside(QCoreApplication::applicationFilePath()),
        QCoreApplication::arguments().mid(1));
}

void setNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vazazezaduz"));
    QCoreApplication::setOrganizationName(QStringLiteral("TAVRIN Computers"));
}

int runStatus(int argc, char** argv, bool json)
{
    QCoreApplication app(argc, argv);
    setNames();
    const ProgramInfo program = windowProgram();
    UnattendedPolicy policy;
    try {
        const InstallSettings install = InstallSettings::load(program.folder());
        if (install.unattendedError.isEmpty()) {
            policy = install.unattended;
        } else {
            printLine(stderr, install.unattendedError + QLatin1Char('\n'));
        }
    } catch (const InstallSettingsError& error) {
        printLine(stderr, error.message() + QLatin1Char('\n'));
    }
    const StatusFile file(StatusFile::defaultPath());
    QString error;
    std::optional<StatusRecord> record = file.read(&error);
    const StatusReport report(std::move(record), error, policy, SystemClock().now(), &isProgramProcess);
    if (json) {
        std::fputs(QJsonDocument(report.toJson()).toJson(QJsonDocument::Indented).constData(), stdout);
    } else {
        printLine(stdout, report.toText(RegionalSettings::fromSystem()));
    }
    return report.code();
}

struct UnattendedEnd {
    int code = 0;
    QByteArray restartWith; // the program file to execute in place; empty: none
};

UnattendedEnd runService(int argc, char** argv, UnattendedService::Mode mode)
{
    QCoreApplication app(argc, argv);
    setNames();
    const ProgramInfo program = windowProgram();
    StreamMessages messages;
    InstallSettings install;
    ConnectionSettings connection;
    try {
        install = InstallSettings::load(program.folder());
        // The service's own password file, owned by its user; the desktop
        // users keep the one the installation file names.
        if (const QString own = qEnvironmentVariable("VAZAZEZADUZ_PASSWORD_FILE"); !own.isEmpty()) {
            install.passwordFile = own;
        }
        if (!install.unattendedError.isEmpty()) {
            messages.showError(install.unattendedError);
            return {ConfigurationError, {}};
        }
        connection = install.connectionSettings();
    } catch (const InstallSettingsError& error) {
        messages.showError(error.message());
        return {ConfigurationError, {}};
    }
    TDM1 dm(connection, TDM1::Unopened {});
    SystemClock clock;
    QSettingsStore settings;
    const QByteArray journalSocket = qgetenv("VAZAZEZADUZ_JOURNAL_SOCKET");
    UnattendedPlatform platform {dm, clock, messages, settings, install, RegionalSettings::fromSystem(), program,
        std::make_shared<SystemdServiceManager>(), std::make_shared<DetachedProgramOpener>(),
        std::make_shared<LogindPowerOff>(), std::make_shared<ProcProcessControl>(),
        std::make_shared<WaitingProgramLauncher>(), resultSocketNameFromEnvironment(),
        std::make_shared<SystemConnectivityProbe>(), systemPingers(),
        [] { return std::make_unique<PlainHttpClient>(); },
        std::make_shared<JournalWriter>(journalSocket.isEmpty() ? QString::fromLatin1(JournalWriter::SystemSocket)
                                                                : QFile::decodeName(journalSocket)),
        StatusFile::defaultPath()};
    UnattendedService service(std::move(platform), mode);
    // After the database client is loaded (its engine sets handlers of its own).
    TerminationRequest termination;
    QObject::connect(&termination, &TerminationRequest::requested, &app, [&service] {
        // A run in progress ends first and then ends the loop itself.
        if (service.stop()) {
            QCoreApplication::exit(0);
        }
    });
    QObject::connect(&service, &UnattendedService::finished, &app, [](int code) { QCoreApplication::exit(code); });
    if (!service.start()) {
        return {1, {}};
    }
    const int code = QCoreApplication::exec();
    return {code, service.restartRequested() ? QFile::encodeName(program.filePath) : QByteArray()};
}

} // namespace

int runHeadless(int argc, char** argv)
{
    const auto is = [](const char* argument, const char* word) { return std::strcmp(argument, word) == 0; };
    if (argc >= 2 && is(argv[1], "status")) {
        if (argc == 2 || (argc == 3 && is(argv[2], "--json"))) {
            return runStatus(argc, argv, argc == 3);
        }
        printLine(stderr, usage());
        return UsageError;
    }
    if (argc < 2 || !is(argv[1], "--unattended") || argc > 3 || (argc == 3 && !is(argv[2], "--once"))) {
        printLine(stderr, usage());
        return UsageError;
    }
    readLocalTimeZoneOnce();
    const UnattendedEnd end
        = runService(argc, argv, argc == 3 ? UnattendedService::Mode::Once : UnattendedService::Mode::Resident);
    if (!end.restartWith.isEmpty()) {
        // The program replaced its own file: the new one carries the run on
        // in this same process, which the service manager keeps watching
        // (the window program hands it straight back to the headless one).
        ::execv(end.restartWith.constData(), argv);
        std::perror("execv");
        return 1;
    }
    return end.code;
}

} // namespace vz
