#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vz::fleet {

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using SqlRow = QStringList;

// The one interface the fleet store speaks to its database through. Values
// travel as bound text parameters (never spliced into the statement text);
// a NULL reads as an empty text. Placeholders are written "?" in statement
// order; each implementation turns them into its own form. Not thread-safe:
// the owner serialises calls.
class SqlDatabase {
public:
    virtual ~SqlDatabase() = default;
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    virtual QList<SqlRow> query(const QString& sql, const QStringList& params = {}) = 0;
    virtual void exec(const QString& sql, const QStringList& params = {}) = 0;
    // The column type of an id that counts up by itself.
    virtual QString autoIdColumn() const = 0;
    // "sqlite" or "postgresql", for messages.
    virtual QString kind() const = 0;

protected:
    SqlDatabase() = default;
};

} // namespace vz::fleet
