#pragma once

#include "platform/net/IcmpEcho.h"

#include <QString>

namespace vz {

// One echo through the system's ping program (iputils `ping`, which Debian
// installs with the cap_net_raw file capability), for a user who may open
// neither an ICMP datagram socket nor a raw one. Our own program then needs
// no privilege at all. The program runs in the C locale; its output is read
// for the reply's address, time and size.
class ProgramPinger final : public Pinger {
public:
    static constexpr auto SystemPingProgram = "/usr/bin/ping";

    explicit ProgramPinger(QString program = QString::fromLatin1(SystemPingProgram));

    // Throws IcmpSetupError when the program is missing or may not send an
    // echo (no capability); a name that does not resolve or no reply in time
    // is an ordinary failed echo.
    EchoResult echo(const QString& host, const EchoOptions& options) override;
    QString lookupHostName(const QString& dottedAddress) override;

private:
    QString m_program;
};

// The monitor's echo: an ICMP socket of our own where the system allows one,
// else the system's ping program; IcmpSetupError naming both when neither
// can send an echo.
PingerFactory systemPingers(QString pingProgram = QString::fromLatin1(ProgramPinger::SystemPingProgram));

} // namespace vz
