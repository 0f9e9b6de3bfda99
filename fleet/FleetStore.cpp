/*
 * Keeps reports, the names of imported logs and stopped releases in three tables behind one
 * SqlDatabase. The public methods defined here hold m_mutex for their whole database access,
 * because all threads share that one object. Times are written as UTC text by timeText and read
 * back by timeFrom.
 */
#include "fleet/FleetStore.h"

namespace vz::fleet {

namespace {

// One zone and a fixed layout make text order match time order, which the ORDER BY stopped_at in
// stopped() relies on. 14:30:05.250 at +02:00 is stored as 12:30:05.250Z.
QString timeText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime timeFrom(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.toUTC();
}

} // namespace

FleetStore::FleetStore(std::unique_ptr<SqlDatabase> database)
    : m_db(std::move(database))
{
    const std::lock_guard lock(m_mutex);
    // The id column is the one part of the schema that differs by database, so the database object
    // supplies its definition.
    m_db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS reports (id %1, received_at TEXT NOT NULL, "
                              "source TEXT NOT NULL, customer TEXT NOT NULL, message TEXT NOT NULL)")
                   .arg(m_db->autoIdColumn()));
    m_db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS imports (name TEXT PRIMARY KEY, done_at TEXT NOT NULL)"));
    m_db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS stops (module TEXT NOT NULL, version TEXT NOT NULL, "
                              "stopped_at TEXT NOT NULL, reason TEXT NOT NULL, PRIMARY KEY (module, version))"));
}

// Takes no lock: the caller must already hold m_mutex, which is not recursive, so locking here
// would hang add() and addAll().
void FleetStore::insert(const Report& report)
{
    m_db->exec(QStringLiteral("INSERT INTO reports (received_at, source, customer, message) VALUES (?, ?, ?, ?)"),
        {timeText(report.receivedAt), report.source, report.customer, report.message});
}

void FleetStore::add(const Report& report)
{
    const std::lock_guard lock(m_mutex);
    insert(report);
}

void FleetStore::addAll(const QList<Report>& reports)
{
    // Held from BEGIN to COMMIT, so that no other thread's statement slips into the open
    // transaction.
    const std::lock_guard lock(m_mutex);
    m_db->exec(QStringLiteral("BEGIN"));
    try {
        for (const Report& report : reports) {
            insert(report);
        }
        m_db->exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // Reached on a failed insert or a failed COMMIT; the original exception then goes on to
        // the caller.
        m_db->exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

QList<Report> FleetStore::reports() const
{
    const std::lock_guard lock(m_mutex);
    QList<Report> result;
    const QList<SqlRow> rows
        = m_db->query(QStringLiteral("SELECT id, received_at, source, customer, message FROM reports ORDER BY id"));
    result.reserve(rows.size());
    for (const SqlRow& row : rows) {
        // Columns are read by position, so this order must follow the SELECT list.
        result.append({row.at(0).toLongLong(), timeFrom(row.at(1)), row.at(2), row.at(3), row.at(4)});
    }
    return result;
}

qint64 FleetStore::reportCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_db->query(QStringLiteral("SELECT COUNT(*) FROM reports")).value(0).value(0).toLongLong();
}

bool FleetStore::imported(const QString& name) const
{
    const std::lock_guard lock(m_mutex);
    return !m_db->query(QStringLiteral("SELECT done_at FROM imports WHERE name = ?"), {name}).isEmpty();
}

void FleetStore::markImported(const QString& name)
{
    const std::lock_guard lock(m_mutex);
    // name is the primary key, so a second mark for the same name violates it; ask imported()
    // first.
    m_db->exec(QStringLiteral("INSERT INTO imports (name, done_at) VALUES (?, ?)"),
        {name, timeText(QDateTime::currentDateTimeUtc())});
}

// The lookup and the insert share one lock, so of two threads stopping the same release only one
// gets true. A later call leaves the first time and reason in place.
bool FleetStore::stop(const StoppedRelease& release)
{
    const std::lock_guard lock(m_mutex);
    // The module column is TEXT and parameters travel as strings, hence the conversion; stopped()
    // turns it back with toInt().
    const QString module = QString::number(release.module);
    if (!m_db->query(
                 QStringLiteral("SELECT reason FROM stops WHERE module = ? AND version = ?"), {module, release.version})
             .isEmpty()) {
        return false;
    }
    m_db->exec(QStringLiteral("INSERT INTO stops (module, version, stopped_at, reason) VALUES (?, ?, ?, ?)"),
        {module, release.version, timeText(release.stoppedAt), release.reason});
    return true;
}

QList<StoppedRelease> FleetStore::stopped() const
{
    const std::lock_guard lock(m_mutex);
    QList<StoppedRelease> result;
    for (const SqlRow& row : m_db->query(
             QStringLiteral("SELECT module, version, stopped_at, reason FROM stops ORDER BY stopped_at, module"))) {
        result.append({row.at(0).toInt(), row.at(1), timeFrom(row.at(2)), row.at(3)});
    }
    return result;
}

} // namespace vz::fleet
