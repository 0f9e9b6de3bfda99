// vazazezaduz-notify <message> <code> [--socket name]
//
// Sends one result message to a running VazaZezaduz, the way the database
// updater and the report program report their outcome:
//   vazazezaduz-notify 2024 0    database update done
//   vazazezaduz-notify 2025 1    report update done with errors
// The message may also be given in hex (0x7E8). The socket name comes from
// --socket, else from VAZAZEZADUZ_SOCKET, else the program's default.
// Exit codes: 0 handled by the receiver; 1 nothing listens; 2 wrong usage;
// 3 sent, but the receiver did not confirm in time.
#include "platform/ipc/ResultMessageClient.h"
#include "platform/ipc/ResultSocketLocation.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

enum ExitCode { Handled = 0, NothingListens = 1, Usage = 2, NotConfirmed = 3 };

std::optional<int> parseNumber(const QString& text)
{
    bool ok = false;
    const int value
        = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok, 10);
    if (!ok || value < 0 || value > 999999999) {
        return std::nullopt;
    }
    return value;
}

int usage()
{
    std::fputs("usage: vazazezaduz-notify <message> <code> [--socket name]\n", stderr);
    return Usage;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);

    QString socketName = vz::resultSocketNameFromEnvironment();
    const qsizetype socketOption = arguments.indexOf(QStringLiteral("--socket"));
    if (socketOption >= 0) {
        if (socketOption + 1 >= arguments.size()) {
            return usage();
        }
        socketName = arguments.at(socketOption + 1);
        arguments.remove(socketOption, 2);
    }
    if (arguments.size() != 2) {
        return usage();
    }
    const std::optional<int> message = parseNumber(arguments.at(0));
    const std::optional<int> code = parseNumber(arguments.at(1));
    if (!message || !code || !vz::isValidResultSocketName(socketName)) {
        return usage();
    }

    switch (vz::sendResultMessage(socketName, *message, *code)) {
    case vz::SendResult::Delivered:
        return Handled;
    case vz::SendResult::NotListening:
        std::fprintf(stderr, "vazazezaduz-notify: nothing listens on '%s'\n", qPrintable(socketName));
        return NothingListens;
    case vz::SendResult::NotConfirmed:
        std::fputs("vazazezaduz-notify: the receiver did not confirm the message\n", stderr);
        return NotConfirmed;
    }
    return NotConfirmed;
}
