/*
 * Decides on reports from two sources. take() handles one live request: it parses the query,
 * checks the verdict, applies the hourly cap and stores the report. importNginxLog() runs old log
 * lines through the same parser but past the cap, and stores them in one batch. The counters are
 * atomic, while the per-address table is guarded by m_mutex.
 */
#include "fleet/ReportIntake.h"

#include <QCryptographicHash>
#include <QFile>

namespace vz::fleet {

namespace {

constexpr qsizetype MaxLogLineBytes = 16 * 1024;
constexpr int MaxAddressesPerHour = 100000; // the counter table's bound under a spoofed flood

} // namespace

ReportIntake::ReportIntake(FleetStore& store, int floodCapPerHour)
    : m_store(store)
    , m_cap(floodCapPerHour)
{
}

bool ReportIntake::withinCap(const QString& source, const QDateTime& at)
{
    if (m_cap <= 0) {
        return true;
    }
    const std::lock_guard lock(m_mutex);
    // Whole hours since the epoch, so the window is the clock hour: second 7199 falls in hour 1,
    // second 7200 in hour 2, and the change empties the table.
    const qint64 hour = at.toSecsSinceEpoch() / 3600;
    if (hour != m_hour) {
        m_hour = hour;
        m_perSource.clear();
    }
    // Once the table is full, new addresses are refused until the hour turns, while known ones go
    // on being counted.
    if (!m_perSource.contains(source) && m_perSource.size() >= MaxAddressesPerHour) {
        return false;
    }
    // A new address starts from 0. With a cap of 3 the first three reports pass and the fourth is
    // refused.
    return ++m_perSource[source] <= m_cap;
}

QByteArray ReportIntake::take(const QByteArray& query, const QString& source, const QDateTime& at)
{
    const ParsedQuery parsed = parseReportQuery(query);
    if (parsed.verdict == QueryVerdict::NoText) {
        ++m_badDigest;
        return QByteArrayLiteral("0 nema izveštaja\n");
    }
    if (parsed.verdict == QueryVerdict::DigestMismatch) {
        ++m_badDigest;
        return QByteArrayLiteral("0 mid ne odgovara tekstu\n");
    }
    // Checked after the verdict, so a refused query does not use up the address's allowance.
    if (!withinCap(source, at)) {
        ++m_flood;
        return QByteArrayLiteral("0 previše izveštaja sa ove adrese\n");
    }
    try {
        m_store.add({0, at.toUTC(), source, parsed.text.customer, parsed.text.message});
    } catch (const std::exception&) {
        return QByteArrayLiteral("greška u upisu\n");
    }
    return QByteArrayLiteral("1\n");
}

qint64 ReportIntake::importNginxLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("log '%1' ne može da se pročita: %2").arg(path, file.errorString()).toStdString());
    }
    // peek() leaves the read position at the start, so the loop below still gets this first line.
    const QByteArray firstLine = file.peek(MaxLogLineBytes).split('\n').value(0);
    const QString name = QStringLiteral("nginx %1 %2")
                             .arg(path,
                                 QString::fromLatin1(
                                     QCryptographicHash::hash(firstLine, QCryptographicHash::Sha256).toHex().left(16)));
    // An empty log is not marked, so it can be imported once it has content.
    if (firstLine.isEmpty() || m_store.imported(name)) {
        return 0;
    }
    QList<Report> reports;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(MaxLogLineBytes);
        const std::optional<LoggedRequest> request = parseNginxReportLine(line);
        if (!request) {
            continue;
        }
        const ParsedQuery parsed = parseReportQuery(request->query);
        if (parsed.verdict != QueryVerdict::Accepted) {
            ++m_badDigest;
            continue;
        }
        reports.append({0, request->at, request->source, parsed.text.customer, parsed.text.message});
    }
    m_store.addAll(reports);
    // Marked only after the batch is stored; if addAll() throws, the log can be read again.
    m_store.markImported(name);
    return reports.size();
}

IntakeCounts ReportIntake::counts() const
{
    return {m_flood.load(), m_badDigest.load(), m_cap};
}

} // namespace vz::fleet
