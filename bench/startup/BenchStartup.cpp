// Start-up time: from creating the data module on an embedded CONFIG database
// to the main window shown on screen, repeated and summarised. Runs under any
// Qt platform (offscreen when no display is set).
#include "app/QtMessageBoxes.h"
#include "app/SystemRunPlatform.h"
#include "app/TfrmVazaZezaduz.h"
#include "config/DM.h"
#include "config/firebird/FbDatabaseCreator.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/QSettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class SilentMessages final : public vz::MessageBoxes {
public:
    void showError(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    void showInformation(const QString&) override { }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

    QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("config.fdb"));
    QFile schema(QStringLiteral(VZ_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the schema\n");
        return 1;
    }
    const vz::ConnectionSettings settings {QString(), database, QStringLiteral("SYSDBA"), QString()};
    vz::createConfigDatabase(settings, QString::fromUtf8(schema.readAll()));

    vz::InstallSettings install;
    install.server.clear();
    install.database = database;
    install.pingHosts = QStringList {QStringLiteral("127.0.0.1")};
    vz::SystemClock clock;
    SilentMessages messages;
    vz::QSettingsStore store(folder.filePath(QStringLiteral("user.ini")));

    std::vector<double> milliseconds;
    for (int i = 0; i < runs; ++i) {
        // Each run gets its own program folder, so each writes its own run log.
        const QString programFolder = folder.filePath(QStringLiteral("run%1").arg(i));
        QDir().mkpath(programFolder);
        QElapsedTimer timer;
        timer.start();
        vz::TDM1 dm(settings);
        vz::TfrmVazaZezaduz window(
            vz::MainWindowServices {dm, clock, messages, store, install, vz::RegionalSettings::fromSystem(),
                vz::ProgramInfo::fromArguments(programFolder + QStringLiteral("/vazazezaduz"), {}),
                vz::SystemTray::Detect, vz::systemRunPlatform()});
        if (!window.FormCreate()) {
            return 1;
        }
        window.show();
        while (!window.windowHandle() || !window.windowHandle()->isExposed()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QApplication::processEvents();
        milliseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("start-up to shown main window (embedded CONFIG database, %d runs, platform %s):\n", runs,
        qPrintable(QGuiApplication::platformName()));
    std::printf("  min %.1f ms, median %.1f ms, max %.1f ms\n", milliseconds.front(),
        milliseconds[milliseconds.size() / 2], milliseconds.back());
    return 0;
}
