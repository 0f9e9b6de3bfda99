// vz-standin-dbupdater: plays the business system's database updater ("Zovarir")
// for tests, the end-to-end tests and the demo. Copy (or build) it to the path
// the CONFIG database names for module 50 and start it as VazaZezaduz does:
//   vz-standin-dbupdater -a -d <documents folder>
// It writes its log in the grid text format into the folder "Log" beside
// itself (Log/Zovarir_<yyyyMMdd_HHmmsszzz>.txt, Windows-1250), then sends
// result message 2024 with its code to VazaZezaduz, then ends.
//
// Behaviour, from "standin.ini" beside the program, each key overridden by the
// environment variable named after it:
//   code=0       VZ_STANDIN_DBUPDATER_CODE       code to send; "none" or empty: send nothing
//   delayMs=0    VZ_STANDIN_DBUPDATER_DELAY_MS   work time before the log and the message
//   exitCode=0   VZ_STANDIN_DBUPDATER_EXIT_CODE  the process's exit code
//   writeLog=1   VZ_STANDIN_DBUPDATER_WRITE_LOG  0: write no log
//   socket=...   VAZAZEZADUZ_SOCKET              receiver's socket name (default "vazazezaduz")
// The log's first section lists the arguments as received, each in brackets,
// so a test can see that a documents folder with blanks arrived as one argument.
#include "platform/ipc/ResultMessageLine.h"
#include "tests/standins/StandinBehaviour.h"

#include <QDir>
#include <QTime>

#include <array>
#include <vector>

namespace {

using Row = std::array<QString, 7>;

// A multi-line cell is stored with CR as code 9 and LF as code 8.
QString encodeCell(QString text)
{
    if (!text.contains(QLatin1Char('\n'))) {
        return text;
    }
    text.replace(QLatin1Char('\r'), QChar(9));
    text.replace(QLatin1Char('\n'), QChar(8));
    text.replace(QChar(0), QChar(1));
    return text;
}

QString gridText(const std::vector<Row>& rows)
{
    static constexpr std::array<int, 7> Widths {20, 101, 152, 45, 43, 50, 40};
    const QString crlf = QStringLiteral("\r\n");
    QString text = QString::number(Widths.size()) + QLatin1Char(',') + QString::number(rows.size()) + crlf;
    for (std::size_t column = 0; column < Widths.size(); ++column) {
        text += QStringLiteral("cw %1,%2").arg(column).arg(Widths[column]) + crlf;
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t column = 0; column < Widths.size(); ++column) {
            if (!rows[row][column].isEmpty()) {
                text += QStringLiteral("%1,%2,").arg(column).arg(row) + encodeCell(rows[row][column]) + crlf;
            }
        }
    }
    return text;
}

QString documentsFolderArgument(const QStringList& arguments)
{
    const qsizetype option = arguments.indexOf(QStringLiteral("-d"));
    return option >= 0 && option + 1 < arguments.size() ? arguments.at(option + 1) : QString();
}

std::vector<Row> logRows(const QStringList& arguments, const vz::standin::Behaviour& behaviour)
{
    QString received = QStringLiteral("Argumenti (%1):").arg(arguments.size());
    for (const QString& argument : arguments) {
        received += QStringLiteral(" [") + argument + QLatin1Char(']');
    }
    const QString documents = documentsFolderArgument(arguments);
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    const QString result = behaviour.code ? QStringLiteral("Rezultat: kod %1").arg(*behaviour.code)
                                          : QStringLiteral("Rezultat: nije poslat");
    // Sections deliberately out of order, as the program writes them while it works.
    return {
        Row {QStringLiteral("Rb"), QStringLiteral("Grupa"), QStringLiteral("Opis"), QStringLiteral("Status"),
            QStringLiteral("Vreme"), QStringLiteral("Trajanje"), QStringLiteral("Kod")},
        Row {QStringLiteral("1"), QStringLiteral("1. Pokretanje"), received, QStringLiteral("OK"), now,
            QStringLiteral("0"), QString()},
        Row {QStringLiteral("2"), QStringLiteral("2. Skriptovi"), QStringLiteral("Skript 0001_tabele.sql izvršen"),
            QStringLiteral("OK"), now, QStringLiteral("1"), QString()},
        Row {QStringLiteral("3"), QStringLiteral("1. Pokretanje"),
            QStringLiteral("Folder sa dokumentima: ") + documents
                + (QDir(documents).exists() ? QString() : QStringLiteral(" (ne postoji)")),
            QStringLiteral("OK"), now, QStringLiteral("0"), QString()},
        Row {QStringLiteral("4"), QStringLiteral("2. Skriptovi"),
            QStringLiteral("Skript 0002_procedure.sql izvršen\r\nupozorenje: procedura SP_ČIŠĆENJE već postoji"),
            QStringLiteral("OK"), now, QStringLiteral("2"), QString()},
        Row {QStringLiteral("5"), QStringLiteral("3. Završetak"), result, QStringLiteral("OK"), now,
            QStringLiteral("0"), behaviour.code ? QString::number(*behaviour.code) : QString()},
        Row {}, // the program always leaves an empty last row
    };
}

} // namespace

int main(int argc, char** argv)
{
    return vz::standin::run(argc, argv,
        {QStringLiteral("VZ_STANDIN_DBUPDATER"), QStringLiteral("Log"), QStringLiteral("Zovarir"),
            vz::WM_DBUPDATE_RESULT, [](const QStringList& arguments, const vz::standin::Behaviour& behaviour) {
                return gridText(logRows(arguments, behaviour));
            }});
}
