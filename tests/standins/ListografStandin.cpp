// vz-standin-listograf: plays the business system's report program Listograf
// for tests, the end-to-end tests and the demo. Copy (or build) it to the path
// the CONFIG database names for module 14 and start it as VazaZezaduz does:
//   vz-standin-listograf automode
// It writes a plain text log into the folder "Logs" beside itself
// (Logs/Listograf_<yyyyMMdd_HHmmsszzz>.txt, Windows-1250, CR LF lines), then
// sends result message 2025 with its code to VazaZezaduz, then ends.
//
// Behaviour, from "standin.ini" beside the program, each key overridden by the
// environment variable named after it:
//   code=0       VZ_STANDIN_LISTOGRAF_CODE       code to send; "none" or empty: send nothing
//   delayMs=0    VZ_STANDIN_LISTOGRAF_DELAY_MS   work time before the log and the message
//   exitCode=0   VZ_STANDIN_LISTOGRAF_EXIT_CODE  the process's exit code
//   writeLog=1   VZ_STANDIN_LISTOGRAF_WRITE_LOG  0: write no log
//   socket=...   VAZAZEZADUZ_SOCKET              receiver's socket name (default "vazazezaduz")
#include "platform/ipc/ResultMessageLine.h"
#include "tests/standins/StandinBehaviour.h"

#include <QDateTime>

namespace {

QString logText(const QStringList& arguments, const vz::standin::Behaviour& behaviour)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    QStringList lines {
        QStringLiteral("Listograf - ažuriranje izveštaja"),
        stamp + QStringLiteral(" Pokrenut sa: ") + arguments.join(QLatin1Char(' ')),
        stamp + QStringLiteral(" Izveštaj FAKTURA.lst ažuriran"),
        stamp + QStringLiteral(" Izveštaj KARTICA_ROBE.lst ažuriran"),
        stamp + QStringLiteral(" Izveštaj PDV_OBRAČUN.lst ažuriran"),
        stamp
            + (behaviour.code ? QStringLiteral(" Kraj, kod %1").arg(*behaviour.code)
                              : QStringLiteral(" Kraj, rezultat nije poslat")),
    };
    if (!arguments.contains(QStringLiteral("automode"))) {
        lines.insert(2, stamp + QStringLiteral(" Upozorenje: nije zadat automode"));
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

int main(int argc, char** argv)
{
    return vz::standin::run(argc, argv,
        {QStringLiteral("VZ_STANDIN_LISTOGRAF"), QStringLiteral("Logs"), QStringLiteral("Listograf"),
            vz::WM_REPORTUPDATE_RESULT, &logText});
}
