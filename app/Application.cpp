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

#include <future>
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
    // for ICU) takes as long as the splash's first paint; the two go on side
    // by side, and the window is made once both are done.
    std::future<std::unique_ptr<TDM1>> opening;
    if (!settingsError) {
        opening = std::async(
            std::launch::async, [settings = install.connectionSettings()] { return std::make_unique<TDM1>(settings); });
    }

    auto splash = std::make_unique<TfrmSplash>();
    splash->show();
    QApplication::processEvents();

    QtMessageBoxes messages;
    if (settingsError) {
        messages.showError(*settingsError);
        return 1;
    }
    std::unique_ptr<TDM1> dm;
    try {
        dm = opening.get();
    } catch (const FbError& error) {
        messages.showError(error.message());
        return 1;
    }

    TerminationRequest termination;
    SystemClock clock;
    PartialDownload::RemoveStale(QDir::tempPath(), clock.now());
    QSettingsStore settings;
    TfrmVazaZezaduz window(MainWindowServices {*dm, clock, messages, settings, install, RegionalSettings::fromSystem(),
        program, SystemTray::Detect, systemRunPlatform()});
    messages.setParent(&window);
    const bool started = window.FormCreate();
    splash->close();
    splash.reset();
    if (!started) {
        return 1;
    }
    connectProgramEnd(app, termination, window);
    window.showAtLoopStart();
    return QApplication::exec();
}

} // namespace vz
