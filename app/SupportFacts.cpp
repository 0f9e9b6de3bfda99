/*
 * Collects what goes into a support package: the paths of log files and a plain text of facts,
 * taken from the window's settings, its services and the install settings at the moment of the
 * call. Nothing here reads the logs' contents. A log that is not found leaves its path empty and
 * the rest is still filled in. The window must already have its run log, which is asked for its
 * file.
 */
#include "app/SupportFacts.h"

#include "app/TfrmVazaZezaduz.h"
#include "logging/RunLog.h"
#include "logging/RunLogFile.h"
#include "logging/viewers/FindNewestFile.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace vz {

namespace {

// The newest "txt" log in `subfolder` beside the program at `programPath`.
QString newestLog(const QString& programPath, const QString& subfolder)
{
    // An empty path would resolve to the current directory, and a log found there would have
    // nothing to do with the program.
    if (programPath.trimmed().isEmpty()) {
        return {};
    }
    // For a program at /opt/upd/prog and the subfolder Log this gives /opt/upd/Log.
    const QString folder = QFileInfo(programPath).absoluteDir().filePath(subfolder);
    const QString name = FindNewestFile(QStringLiteral("txt"), folder);
    // filePath() with an empty name would return the folder itself, so the case of no log is
    // handled apart.
    return name.isEmpty() ? QString() : QDir(folder).filePath(name);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("da") : QStringLiteral("ne");
}

} // namespace

SupportPackageContent supportPackageContent(const TfrmVazaZezaduz& window)
{
    const LoadedSettings& state = window.settings();
    const MainWindowServices& services = window.services();
    const InstallSettings& install = services.install;
    SupportPackageContent content;
    // The run log can be without a file; runLogPath then keeps its initial value.
    if (const RunLogFile* file = window.runLog()->file()) {
        content.runLogPath = file->path();
    }
    content.updaterLogPath = newestLog(state.UpdaterPath, QStringLiteral("Log"));
    content.listografLogPath = newestLog(state.ListografPath, QStringLiteral("Logs"));

    // Empty strings become the blank lines between the sections. For the two numeric settings 0
    // picks the first wording and any other value the second. Of the trusted keys only the count
    // is written.
    QStringList lines {
        QStringLiteral("VazaZezaduz %1").arg(QStringLiteral(VZ_VERSION)),
        QStringLiteral("Vreme: %1").arg(services.regional.formatDateTime(services.clock.now())),
        QStringLiteral("Program: %1").arg(services.program.filePath),
        QStringLiteral("Komandna linija: %1").arg(services.program.commandLine),
        QString(),
        QStringLiteral("[Podešavanja]"),
        QStringLiteral("Lokacija za ažuriranje: %1").arg(state.UpdFileLocation),
        QStringLiteral("Zovarir: %1").arg(state.UpdaterPath),
        QStringLiteral("Listograf: %1").arg(state.ListografPath),
        QStringLiteral("Upoređivanje prema: %1")
            .arg(state.CheckType == 0 ? QStringLiteral("verziji fajla") : QStringLiteral("datumu")),
        QStringLiteral("Internet veza: %1")
            .arg(state.CheckInternetMethod == 0 ? QStringLiteral("direktna veza") : QStringLiteral("LAN")),
        QStringLiteral("Pokretanje sa sistemom: %1").arg(yesNo(state.Autorun)),
        QStringLiteral("Rezidentni režim: %1").arg(yesNo(state.StayRezident)),
        QString(),
        QStringLiteral("[Instalacija]"),
        QStringLiteral("Fajl instalacije: %1").arg(install.sourcePath),
        QStringLiteral("Server: %1").arg(install.server),
        QStringLiteral("Baza: %1").arg(install.database),
        QStringLiteral("Korisnik: %1").arg(install.user),
        QStringLiteral("Ping: %1").arg(install.pingList().join(QLatin1Char(';'))),
        QStringLiteral("Samo sa SHA256: %1").arg(yesNo(install.requireDigest)),
        QStringLiteral("Ključeva za potpis: %1").arg(install.trustedKeys.size()),
        QStringLiteral("Samo potpisan opis: %1").arg(yesNo(install.requireSignature)),
    };
    // join() puts breaks only between lines, so the last line gets its own.
    content.programText = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    return content;
}

} // namespace vz
