#pragma once

#include "config/firebird/FbRef.h"
#include "config/firebird/NamedParameters.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

namespace Firebird {
class IAttachment;
class IResultSet;
class IStatement;
class ITransaction;
} // namespace Firebird

namespace vz {

class FbConnection;
class FbTransaction;

namespace fb {
class FbRow;
}

// One SQL statement with named parameters (":name"). The layer turns the names
// into the server's '?' markers and sends the values apart from the text, so a
// value can never change the statement.
//
//   FbStatement q(connection, transaction);
//   q.setSql(QStringLiteral("SELECT FAJL FROM MODUL WHERE ID=:id"));
//   q.setParam(QStringLiteral("id"), 50);
//   q.execute();
//   while (q.next()) use(q.asText(0));
class FbStatement {
public:
    FbStatement(FbConnection& connection, FbTransaction& transaction);
    ~FbStatement();
    FbStatement(const FbStatement&) = delete;
    FbStatement& operator=(const FbStatement&) = delete;

    // A new text closes the cursor and forgets the parameter values.
    void setSql(const QString& sql);
    QString sql() const;
    // Off: the text goes to the server as it is (DDL, PSQL), without parameters.
    void setParamCheck(bool check);

    // QString, QByteArray, bool, int, qint64, double, QDateTime, QDate, QTime;
    // an invalid QVariant (or an invalid date) is NULL; a parameter never set
    // is NULL too. The name is case-insensitive, with or without its ':'. Unknown name -> FbError.
    void setParam(const QString& name, const QVariant& value);

    // Prepares (again when the text changed), starts the transaction when it is
    // not active, executes. A SELECT opens a cursor; next() gives its rows.
    // A statement with output but no cursor (EXECUTE PROCEDURE, RETURNING)
    // gives its one row through next() as well. Throws FbError.
    void execute();
    // Fetches the next row; false at the end (the cursor is then closed).
    bool next();
    // Closes the cursor; keeps the text, the values and the prepared statement.
    void close() noexcept;
    bool isOpen() const;

    // Fields of the statement's output; valid after execute().
    int fieldCount() const;
    QString fieldName(int index) const;
    // Case-insensitive; -1 when absent.
    int fieldIndex(const QString& name) const;

    // Readers of the current row. An index out of range or no current row -> FbError.
    bool isNull(int index) const;
    bool isBlob(int index) const;
    // DATE or TIMESTAMP.
    bool isDateTime(int index) const;
    // Any type as text: NULL as empty text, text BLOBs whole, numbers plain
    // ("12.50" for NUMERIC(9,2)), DATE and TIMESTAMP as ISO text, CHAR without
    // its padding.
    QString asText(int index) const;
    // NULL gives 0; text holding a whole number is accepted; else FbError.
    qint64 asInteger(int index) const;
    // DATE/TIMESTAMP as local time (ISO text accepted); NULL gives an invalid value.
    QDateTime asDateTime(int index) const;

private:
    friend class FbConnection;
    friend class FbTransaction;

    void prepare();
    void checkField(int index, bool needRow) const;
    Firebird::IAttachment* attachmentHandle() const;
    Firebird::ITransaction* transactionHandle() const;
    void freeStatement() noexcept;
    void connectionGone() noexcept;
    void transactionGone() noexcept;
    const FbTransaction* transaction() const { return m_transaction; }

    FbConnection* m_connection;
    FbTransaction* m_transaction;
    QString m_sql;
    bool m_paramCheck = true;
    NamedParameters m_parameters;
    QHash<QString, QVariant> m_values; // by upper-cased name

    fb::FbRef<Firebird::IStatement> m_statement;
    QString m_preparedText;
    bool m_isSelect = false;
    std::unique_ptr<fb::FbRow> m_row;
    fb::FbRef<Firebird::IResultSet> m_cursor;
    bool m_hasRow = false;
    bool m_rowPending = false;
};

} // namespace vz
