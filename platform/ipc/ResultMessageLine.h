#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace vz {

// The result messages the outside programs send to the main window; the
// numbers are those of the window messages the programs have always used.
inline constexpr int WM_DBUPDATE_RESULT = 0x07E8; // 2024, the database updater
inline constexpr int WM_REPORTUPDATE_RESULT = 0x07E9; // 2025, the report program

struct ResultMessage {
    int message = 0;
    int code = 0;

    friend bool operator==(const ResultMessage&, const ResultMessage&) = default;
};

// One line of the protocol without its "\n": "<message> <code>", both plain
// decimal numbers of up to nine digits, one blank between them. A trailing
// "\r" is tolerated. Anything else gives nothing.
std::optional<ResultMessage> parseResultMessageLine(QByteArrayView line);

// "<message> <code>\n"
QByteArray formatResultMessageLine(const ResultMessage& message);

// The receiver's answer to a line it has handled.
inline constexpr QByteArrayView ResultMessageAck = "OK\n";

} // namespace vz
