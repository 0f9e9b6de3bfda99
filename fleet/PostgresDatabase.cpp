/*
 * Runs SQL written with ? placeholders on a single libpq connection, held from constructor to
 * destructor. query() renumbers the placeholders, sends the parameters as text and copies the
 * cells into strings; exec() is the same call with the rows dropped. Nothing here locks, so
 * callers must take turns, as FleetStore does with its mutex.
 */
#include "fleet/PostgresDatabase.h"

#include <libpq-fe.h>

#include <memory>
#include <vector>

namespace vz::fleet {

namespace {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

QString errorOf(pg_conn* conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

} // namespace

PostgresDatabase::PostgresDatabase(const QString& connection)
    : m_conn(PQconnectdb(connection.toUtf8().constData()))
{
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const QString reason = m_conn ? errorOf(m_conn) : QStringLiteral("nema memorije");
        // A failed connection still has to be freed, and a throwing constructor never reaches the
        // destructor. The reason is copied first because its text belongs to the connection.
        PQfinish(m_conn);
        m_conn = nullptr;
        // The connection string may hold a password: it is not repeated here.
        throw SqlError(QStringLiteral("PostgreSQL veza ne može da se uspostavi: %1").arg(reason).toStdString());
    }
    // Silences notices, such as the one CREATE TABLE IF NOT EXISTS raises for a table that is
    // already there.
    exec(QStringLiteral("SET client_min_messages TO WARNING"));
}

PostgresDatabase::~PostgresDatabase()
{
    PQfinish(m_conn);
}

QString PostgresDatabase::numberedPlaceholders(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int number = 0;
    bool quoted = false;
    for (const QChar c : sql) {
        if (c == u'\'') {
            // A doubled quote inside a literal flips this twice and so stays quoted. "a = ? AND b
            // = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
            quoted = !quoted;
        }
        if (c == u'?' && !quoted) {
            out += QLatin1Char('$') + QString::number(++number);
        } else {
            out += c;
        }
    }
    return out;
}

QList<SqlRow> PostgresDatabase::query(const QString& sql, const QStringList& params)
{
    const QByteArray text = numberedPlaceholders(sql).toUtf8();
    // Owns the bytes that pointers refers to, so it must outlive the PQexecParams call. A null
    // QString is sent as empty text, not as SQL NULL.
    std::vector<QByteArray> values;
    values.reserve(static_cast<size_t>(params.size()));
    std::vector<const char*> pointers;
    for (const QString& param : params) {
        values.push_back(param.toUtf8());
        pointers.push_back(values.back().constData());
    }
    const Result result(PQexecParams(
        m_conn, text.constData(), static_cast<int>(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw SqlError(QStringLiteral("PostgreSQL: %1 (%2)").arg(errorOf(m_conn), sql).toStdString());
    }
    QList<SqlRow> rows;
    const int count = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    for (int r = 0; r < count; ++r) {
        SqlRow row;
        for (int c = 0; c < columns; ++c) {
            // An SQL NULL comes back as an empty string, so callers cannot tell the two apart.
            row << QString::fromUtf8(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c));
        }
        rows << row;
    }
    return rows;
}

void PostgresDatabase::exec(const QString& sql, const QStringList& params)
{
    query(sql, params);
}

} // namespace vz::fleet
