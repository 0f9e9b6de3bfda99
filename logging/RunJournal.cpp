/*
 * Turns one log entry into a list of journal fields and hands it to the writer. Message, priority
 * and identifier are in each record; kind and run id are added only when there is one, so no empty
 * field is sent.
 */
#include "logging/RunJournal.h"

#include "platform/journal/JournalWriter.h"

namespace vz {

RunJournal::RunJournal(JournalWriter& writer)
    : m_writer(writer)
{
}

int RunJournal::priorityOf(std::optional<TLogKind> kind)
{
    if (!kind) {
        return 6;
    }
    switch (*kind) {
    case TLogKind::lkError:
        return 3;
    case TLogKind::lkOk:
        return 5;
    case TLogKind::lkInfo:
        return 6;
    }
    // A value that no case names is sent as info, like a line without a kind.
    return 6;
}

void RunJournal::write(std::optional<TLogKind> kind, const QString& text)
{
    QList<JournalField> fields {
        {QByteArrayLiteral("MESSAGE"), text.toUtf8()},
        {QByteArrayLiteral("PRIORITY"), QByteArray::number(priorityOf(kind))},
        {QByteArrayLiteral("SYSLOG_IDENTIFIER"), QByteArray(Identifier)},
    };
    if (kind) {
        fields.append({QByteArray(KindField), logKindWord(*kind).toUtf8()});
    }
    if (!m_runId.isEmpty()) {
        fields.append({QByteArray(RunIdField), m_runId});
    }
    // A journal that is away loses the record; the run log file has it.
    m_writer.send(fields);
}

} // namespace vz
