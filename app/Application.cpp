#include "app/Application.h"

#include "app/DialogDismisser.h"
#include "app/QtMessageBoxes.h"
#include "app/StartupDatabase.h"
#include "app/SystemRunPlatform.h"
#include "app/SystemTrayIcon.h"
#include "app/TfrmSplash.h"
#include "app/TfrmVazaZezaduz.h"
#include "config/DM.h"
#include "platform/BuildVersion.h"
#include "platform/Clock.h"
#include "platform/ProgramFileReplaced.h"
#include "platform/QSettingsStore.h"
#include "platform/StartupPageRelease.h"
#include "platform/TerminationRequest.h"
#include "run/install/PartialDownload.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

namespace vz {

void connectProgramEnd(QCoreApplication& app, TerminationRequest& termination, TfrmVazaZezaduz& window)
{
    QObject::connect(&window, &TfrmVazaZezaduz::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // Through the window's close, which a run in progress puts off until it has
    // returned; the dialogs the run may wait on are dismissed, now and later.
    auto* dismisser = new DialogDismisser(&window);
    QObject::connect(&termination, &TerminationRequest::requested, &window, [dismisser, &window] {
        dismisser->start();
        window.close();
    });
    // A self-restart ends this instance once the run has returned to the loop.
    QObject::connect(
        &window, &TfrmVazaZezaduz::terminationRequestedSignal, &window, &QWidget::close, Qt::QueuedConnection);
}

namespace {

// How often a resident instance looks whether a package upgrade replaced its file.
constexpr int UpgradeCheckMs = 10000;
// When a resident instance gives back the file pages start-up touched: after
// the database's first attach and its first checks, which touch what the
// checks need.
constexpr int StartupPagesReleaseMs = 30000;

// `restartProgram` is set to the program file when the program ended to let a
// new version of that file (put there by the package manager) take over.
int runProgram(QApplication& app, QtMessageBoxes& messages, QString& restartProgram)
{
    const ProgramInfo program
        = ProgramInfo::fromArguments(QApplication::applicationFilePath(), QApplication::arguments().mid(1));
    InstallSettings install;
    ConnectionSettings connection;
    std::optional<QString> settingsError;
    // The password file is read here too: a missing, unreadable or too open
    // one is a start-up failure with its message, like the installation file.
    try {
        install = InstallSettings::load(program.folder());
        connection = install.connectionSettings();
    } catch (const InstallSettingsError& error) {
        settingsError = error.message();
    }
    // The first attach (with the embedded engine: loading it and its search
    // for ICU) costs more than everything up to the window's first paint, and
    // beside it on a thread of its own it takes processor time from that
    // paint: it follows the paint instead.
    std::unique_ptr<TDM1> dm;
    if (!settingsError) {
        dm = std::make_unique<TDM1>(connection, TDM1::Unopened {});
    }

    TerminationRequest termination;
    SystemClock clock;
    QSettingsStore settings;
    std::unique_ptr<TfrmVazaZezaduz> window;
    std::unique_ptr<StartupDatabase> database;
    // An upgrade renames a new program file over this one; a resident
    // instance would run the old one for ever. At a moment when nothing is in
    // progress it says so and ends, and the new file is started in its place.
    QTimer upgradeWatch;
    upgradeWatch.setInterval(UpgradeCheckMs);
    StartupPageRelease startupPages;

    // The rest of start-up follows the splash's first paint, from the event
    // loop: the splash is seen without pumping events here.
    auto splash = std::make_unique<TfrmSplash>();
    // Deleted once back in the loop: this runs inside the splash's own event.
    const auto dropSplash = [&splash] {
        splash->close();
        splash.release()->deleteLater();
    };
    const auto continueStart = [&] {
        if (settingsError) {
            dropSplash();
            messages.askError(*settingsError, [] { QCoreApplication::exit(1); });
            return;
        }
        window = std::make_unique<TfrmVazaZezaduz>(MainWindowServices {*dm, clock, messages, settings, install,
                                                       RegionalSettings::fromSystem(), program, systemRunPlatform()},
            std::make_unique<SystemTrayIcon>());
        messages.setParent(window.get());
        const bool started = window->formCreateBeforeShow();
        dropSplash();
        if (!started) {
            messages.whenAnswered([] { QCoreApplication::exit(1); });
            return;
        }
        connectProgramEnd(app, termination, *window);
        window->showAtLoopStart();
        database = std::make_unique<StartupDatabase>(*dm, *window, messages);
        window->afterFirstPaint([&] {
            database->open(
                window->settings().StayRezident,
                [&] {
                    PartialDownload::removeStale(QDir::tempPath(), clock.now());
                    if (!window->formCreateAfterShow()) {
                        messages.whenAnswered([] { QCoreApplication::exit(1); });
                    }
                },
                [&messages] { messages.whenAnswered([] { QCoreApplication::exit(1); }); });
        });
        QObject::connect(&upgradeWatch, &QTimer::timeout, window.get(), [&] {
            if (!window->idle() || !programFileReplaced(program.filePath)) {
                return;
            }
            upgradeWatch.stop();
            window->writeRunLogEntry(
                QStringLiteral("Instalirana je nova verzija programa; program se ponovo pokreće sa njom."),
                TLogKind::lkInfo);
            restartProgram = program.filePath;
            window->close();
        });
        if (window->settings().StayRezident) {
            upgradeWatch.start();
            QTimer::singleShot(
                StartupPagesReleaseMs, window.get(), [&startupPages] { startupPages.releaseInBackground(); });
        }
    };
    std::exception_ptr failure;
    splash->afterFirstPaint([&] {
        // Thrown through the event loop it would end the program unsaid; it is
        // thrown again once the loop has returned.
        try {
            continueStart();
        } catch (...) {
            failure = std::current_exception();
            QCoreApplication::exit(1);
        }
    });
    splash->show();
    const int status = QApplication::exec();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return status;
}

} // namespace

std::optional<int> answerInformationSwitch(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--version") {
            std::printf("vazazezaduz %s\n", buildVersion());
            return 0;
        }
        if (argument == "--help") {
            std::printf("Upotreba: vazazezaduz [-m] [-d MINUTA] [-c 0|1] [-u ADRESA]\n"
                        "Ažurira programe i baze poslovnog sistema.\n\n"
                        "  -m          rezidentni rad: program čeka u sistemskoj traci\n"
                        "  -d MINUTA   start skriven u traci, prozor se pokazuje posle zadatih minuta\n"
                        "  -c 0|1      poređenje verzija: 0 po verziji fajla, 1 po datumu\n"
                        "  -u ADRESA   adresa fajla sa opisom ažuriranja za ovo pokretanje\n"
                        "  --unattended [--once]  rad bez prikaza, kao sistemski servis (jednom: --once)\n"
                        "  status [--json]        stanje provera i ažuriranja, za čoveka ili skriptu\n"
                        "  --version   ispisuje verziju programa\n"
                        "  --help      ispisuje ovu pomoć\n\n"
                        "Podešavanja: /etc/vazazezaduz/vazazezaduz.conf (vidi man vazazezaduz).\n");
            return 0;
        }
    }
    return std::nullopt;
}

int runVazaZezaduz(int argc, char** argv)
{
    // Answered before any display is needed.
    if (const std::optional<int> answered = answerInformationSwitch(argc, argv)) {
        return *answered;
    }
    readLocalTimeZoneOnce();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vazazezaduz"));
    QApplication::setOrganizationName(QStringLiteral("TAVRIN Computers"));
    // Hiding into the tray must not end the program; only closing the main window does.
    QApplication::setQuitOnLastWindowClosed(false);

    QtMessageBoxes messages;
    // Whatever start-up did not foresee ends in a message, never in an abort.
    QString restartProgram;
    try {
        const int status = runProgram(app, messages, restartProgram);
        // Once this instance has closed its run log and let go of its locks.
        if (!restartProgram.isEmpty()) {
            QProcess::startDetached(restartProgram, QApplication::arguments().mid(1));
        }
        return status;
    } catch (const std::exception& error) {
        QtMessageBoxes::showFinalError(QStringLiteral("Program je zaustavljen zbog neočekivane greške:\r\n%1")
                                           .arg(QString::fromUtf8(error.what())));
    }
    return 1;
}

} // namespace vz
