#pragma once

#include "logging/TLogKind.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vz {

class JournalWriter;

// The run log as the system journal reads it: every entry one journal
// record in UTF-8, its priority from the entry's kind, the run it belongs
// to as the field VAZAZEZADUZ_RUN_ID.
class RunJournal {
public:
    static constexpr auto Identifier = "vazazezaduz";
    static constexpr auto RunIdField = "VAZAZEZADUZ_RUN_ID";
    static constexpr auto KindField = "VAZAZEZADUZ_KIND";

    explicit RunJournal(JournalWriter& writer);

    // The run the entries from now on belong to; empty: none.
    void setRunId(const QByteArray& id) { m_runId = id; }
    const QByteArray& runId() const { return m_runId; }

    // An entry with a kind, or (none) a line of the file without one, as info.
    void write(std::optional<TLogKind> kind, const QString& text);

    // syslog priorities: error 3, notice 5 (an entry that says something
    // was done), info 6.
    static int priorityOf(std::optional<TLogKind> kind);

private:
    JournalWriter& m_writer;
    QByteArray m_runId;
};

} // namespace vz
