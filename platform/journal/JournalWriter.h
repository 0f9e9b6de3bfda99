#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vz {

// One field of a journal entry: an upper-case name (letters, digits, "_",
// not starting with "_") and any bytes.
struct JournalField {
    QByteArray name;
    QByteArray value;
};

// Writes entries to the system journal over its native datagram protocol,
// so no library of systemd is needed; an entry too large for one datagram
// goes in a sealed memory file passed along with it, as journald expects.
// A journal that cannot take an entry at once loses it: a run never waits
// on the journal (the run log file keeps every line).
class JournalWriter {
public:
    static constexpr auto SystemSocket = "/run/systemd/journal/socket";

    explicit JournalWriter(QString socketPath = QString::fromLatin1(SystemSocket));

    // True when the journal took the entry; fields with invalid names are left out.
    bool send(const QList<JournalField>& fields);
    const QString& socketPath() const { return m_socketPath; }

    // The datagram for `fields`: "NAME=value\n", or for a value with a line
    // break "NAME\n", its length as 64-bit little-endian, the bytes, "\n".
    static QByteArray encode(const QList<JournalField>& fields);
    static bool validName(const QByteArray& name);

private:
    bool sendDatagram(const QByteArray& datagram);
    bool sendAsMemoryFile(const QByteArray& datagram);

    QString m_socketPath;
    UniqueFd m_fd;
};

} // namespace vz
