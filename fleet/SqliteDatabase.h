/*
 * Declares the SQLite form of the database interface, which owns a single connection from
 * construction to destruction.
 */
#pragma once

#include "fleet/SqlDatabase.h"

// Declared here so that users of this header don't need sqlite3.h.
struct sqlite3;

namespace vz::fleet {

// One SQLite file; created with its folder's permissions when missing.
class SqliteDatabase final : public SqlDatabase {
public:
    explicit SqliteDatabase(const QString& path);
    ~SqliteDatabase() override;

    QList<SqlRow> query(const QString& sql, const QStringList& params = {}) override;
    void exec(const QString& sql, const QStringList& params = {}) override;
    QString autoIdColumn() const override { return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"); }
    QString kind() const override { return QStringLiteral("sqlite"); }

private:
    // Owned; closed by the destructor.
    sqlite3* m_db = nullptr;
};

} // namespace vz::fleet
