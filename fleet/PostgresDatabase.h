#pragma once

#include "fleet/SqlDatabase.h"

struct pg_conn;

namespace vz::fleet {

// A PostgreSQL server reached through a libpq connection string
// ("host=127.0.0.1 port=5432 dbname=fleet user=fleet").
class PostgresDatabase final : public SqlDatabase {
public:
    explicit PostgresDatabase(const QString& connection);
    ~PostgresDatabase() override;

    QList<SqlRow> query(const QString& sql, const QStringList& params = {}) override;
    void exec(const QString& sql, const QStringList& params = {}) override;
    QString autoIdColumn() const override { return QStringLiteral("BIGSERIAL PRIMARY KEY"); }
    QString kind() const override { return QStringLiteral("postgresql"); }

    // "?" placeholders as "$1", "$2", ... outside quoted text.
    static QString numberedPlaceholders(const QString& sql);

private:
    pg_conn* m_conn = nullptr;
};

} // namespace vz::fleet
