#include "app/Application.h"

#include "app/DialogDismisser.h"
#include "app/QtMessageBoxes.h"
#include "app/SystemRunPlatform.h"
#include "app/TfrmSplash.h"
#include "app/TfrmVazaZezaduz.h"
#include "config/DM.h"
#include "platform/Clock.h"
#include "platform/QSettingsStore.h"
#include "platform/TerminationRequest.h"
#include "run/install/PartialDownload.h"

#include <QApplication>
#include <QDir>

#include <memory>
#include <optional>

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

int runVazaZezaduz(int argc, char** argv)
{
    readLocalTimeZoneOnce();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vazazezaduz"));
    QApplication::setOrganizationName(QStringLiteral("TAVRIN Computers"));
    // Hiding into the tray must not end the program; only closing the main window does.
    QApplication::setQuitOnLastWindowClosed(false);

    const ProgramInfo program
        = ProgramInfo::fromArguments(QApplication::applicationFilePath(), QApplication::arguments().mid(1));
    InstallSettings install;
    std::optional<QString> settingsError;
    try {
        install = InstallSettings::load(program.folder());
    } catch (const InstallSettingsError& error) {
        settingsError = error.message();
    }
    // The first attach (with the embedded engine: loading it and its search
    // for ICU) costs more than everything up to the window's first paint, and
    // beside it on a thread of its own it takes processor time from that
    // paint: it follows the paint instead.
    std::unique_ptr<TDM1> dm;
    if (!settingsError) {
        dm = std::make_unique<TDM1>(install.connectionSettings(), TDM1::Unopened {});
    }

    auto splash = std::make_unique<TfrmSplash>();
    splash->show();
    QApplication::processEvents();

    QtMessageBoxes messages;
    if (settingsError) {
        messages.showError(*settingsError);
        return 1;
    }

    TerminationRequest termination;
    SystemClock clock;
    QSettingsStore settings;
    TfrmVazaZezaduz window(MainWindowServices {*dm, clock, messages, settings, install, RegionalSettings::fromSystem(),
        program, SystemTray::Detect, systemRunPlatform()});
    messages.setParent(&window);
    const bool started = window.FormCreateBeforeShow();
    splash->close();
    splash.reset();
    if (!started) {
        return 1;
    }
    connectProgramEnd(app, termination, window);
    window.showAtLoopStart();
    window.afterFirstPaint([&] {
        try {
            dm->DBConfig.open();
        } catch (const FbError& error) {
            messages.showError(error.message());
            QCoreApplication::exit(1);
            return;
        }
        PartialDownload::RemoveStale(QDir::tempPath(), clock.now());
        if (!window.FormCreateAfterShow()) {
            QCoreApplication::exit(1);
        }
    });
    return QApplication::exec();
}

} // namespace vz
