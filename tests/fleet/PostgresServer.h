#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vz::test {

// A PostgreSQL server of Debian's package for one test run: a fresh cluster
// in a temporary folder, listening on 127.0.0.1 at a free port, run as an
// unprivileged user (the "postgres" account when the test runs as root) and
// stopped by its own pid.
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool running() const { return m_pid > 0; }
    const QString& error() const { return m_error; }
    // A libpq connection string to a database of its own, made on request.
    QString connection(const QString& database);

private:
    bool run(const QStringList& command);
    QTemporaryDir m_folder;
    int m_port = 0;
    qint64 m_pid = 0;
    QString m_error;
};

} // namespace vz::test
