#include "fleet/SqliteDatabase.h"

#include <QFile>

#include <sqlite3.h>

#include <memory>

namespace vz::fleet {

namespace {

// Finalizes the statement on every way out of query, including the throw from a failed step.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

} // namespace

SqliteDatabase::SqliteDatabase(const QString& path)
{
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can hand out a handle even when opening fails. It is closed here because the
    // destructor doesn't run for a constructor that throws, and the message has to be read before
    // that.
    if (opened != SQLITE_OK) {
        const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("nema memorije");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqlError(QStringLiteral("SQLite baza '%1' ne može da se otvori: %2").arg(path, reason).toStdString());
    }
    sqlite3_busy_timeout(m_db, 5000);
    // A crash loses at most the last reports since the last checkpoint, never the file.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

SqliteDatabase::~SqliteDatabase()
{
    sqlite3_close(m_db);
}

QList<SqlRow> SqliteDatabase::query(const QString& sql, const QStringList& params)
{
    sqlite3_stmt* raw = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &raw, nullptr) != SQLITE_OK) {
        throw SqlError(
            QStringLiteral("SQLite: %1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(m_db)), sql).toStdString());
    }
    const Statement statement(raw);
    QList<QByteArray> values; // kept alive until the statement is done
    for (qsizetype i = 0; i < params.size(); ++i) {
        values << params.at(i).toUtf8();
        // SQLite counts parameters from 1, the list from 0. Sizes are in UTF-8 bytes, not
        // characters.
        sqlite3_bind_text(raw, static_cast<int>(i + 1), values.last().constData(),
            static_cast<int>(values.last().size()), SQLITE_TRANSIENT);
    }
    QList<SqlRow> rows;
    for (;;) {
        const int step = sqlite3_step(raw);
        if (step == SQLITE_DONE) {
            break;
        }
        if (step != SQLITE_ROW) {
            throw SqlError(QStringLiteral("SQLite: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))).toStdString());
        }
        SqlRow row;
        const int columns = sqlite3_column_count(raw);
        for (int c = 0; c < columns; ++c) {
            // The text is fetched before its byte count, since sqlite3_column_text may convert the
            // value and so change the count.
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
            row << (value ? QString::fromUtf8(value, sqlite3_column_bytes(raw, c)) : QString());
        }
        rows << row;
    }
    return rows;
}

void SqliteDatabase::exec(const QString& sql, const QStringList& params)
{
    query(sql, params);
}

} // namespace vz::fleet
