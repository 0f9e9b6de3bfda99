/*
 * Takes one SQL statement from its text to its rows. setSql() splits the text into marker form and
 * names, setParam() stores values by name, and execute() closes the old cursor, starts the
 * transaction, prepares if needed and sends the values. next() then moves over the rows, which
 * share the one buffer in m_row that the readers decode from. The connection and the transaction
 * are not owned: connectionGone() and transactionGone() clear the pointers, and execute() then
 * refuses to run.
 */
#include "config/firebird/FbStatement.h"

#include "config/firebird/FbBlob.h"
#include "config/firebird/FbConnection.h"
#include "config/firebird/FbInputMessage.h"
#include "config/firebird/FbRow.h"
#include "config/firebird/FbStatus.h"
#include "config/firebird/FbTransaction.h"

namespace vz {

using fb::call;

FbStatement::FbStatement(FbConnection& connection, FbTransaction& transaction)
    : m_connection(&connection)
    , m_transaction(&transaction)
{
    connection.addStatement(this);
}

// Frees the statement while the connection is still known, then signs off. After connectionGone()
// the pointer is null and there is nothing to sign off from.
FbStatement::~FbStatement()
{
    freeStatement();
    if (m_connection) {
        m_connection->removeStatement(this);
    }
}

void FbStatement::setSql(const QString& sql)
{
    if (sql == m_sql) {
        return;
    }
    close();
    m_sql = sql;
    m_parameters = m_paramCheck ? parseNamedParameters(sql) : NamedParameters {sql, {}};
    m_values.clear();
}

QString FbStatement::sql() const
{
    return m_sql;
}

void FbStatement::setParamCheck(bool check)
{
    if (check == m_paramCheck) {
        return;
    }
    m_paramCheck = check;
    const QString sql = m_sql;
    // Emptied so that setSql() does not take the same text for unchanged and skip the new parse.
    // The parameter values are lost on the way.
    m_sql.clear();
    setSql(sql);
}

void FbStatement::setParam(const QString& name, const QVariant& value)
{
    // " :id" and "Id" both become "ID", the form in which names are compared here and values are
    // stored.
    QString key = name.trimmed().toUpper();
    if (key.startsWith(u':')) {
        key.remove(0, 1);
    }
    if (!m_parameters.names.contains(key)) {
        throw FbError(QStringLiteral("Upit nema parametar \"%1\".").arg(name));
    }
    m_values.insert(key, value);
}

void FbStatement::prepare()
{
    // A repeated execute() with new values reuses the server's statement. m_preparedText is set as
    // the last step below, so a prepare that failed halfway does not count as done.
    if (m_statement && m_preparedText == m_parameters.sql) {
        return;
    }
    freeStatement();
    const QByteArray text = m_parameters.sql.toUtf8();
    Firebird::IAttachment* attachment = m_connection->handle();
    Firebird::ITransaction* transaction = m_transaction->handle();
    m_statement.reset(call([&](auto* st) {
        return attachment->prepare(st, transaction, static_cast<unsigned>(text.size()), text.constData(),
            SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    }));
    const unsigned type = call([&](auto* st) { return m_statement->getType(st); });
    m_isSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    auto row = std::make_unique<fb::FbRow>(call([&](auto* st) { return m_statement->getOutputMetadata(st); }));
    const unsigned inputCount = call([&](auto* st) {
        fb::FbRef<Firebird::IMessageMetadata> input(m_statement->getInputMetadata(st));
        return input->getCount(st);
    });
    // Each marker needs one entry in the name list, or values would land on the wrong parameters.
    // With parameter checking off, a '?' in the text has no name and ends here.
    if (inputCount != static_cast<unsigned>(m_parameters.names.size())) {
        freeStatement();
        throw FbError(QStringLiteral("Upit ima %1 oznaka parametara, a server očekuje %2.")
                          .arg(m_parameters.names.size())
                          .arg(inputCount));
    }
    m_row = std::move(row);
    m_preparedText = m_parameters.sql;
}

void FbStatement::execute()
{
    if (!m_connection || !m_transaction) {
        throw FbError(QStringLiteral("Veza ili transakcija upita više ne postoji."));
    }
    if (m_sql.trimmed().isEmpty()) {
        throw FbError(QStringLiteral("Tekst upita je prazan."));
    }
    close();
    if (!m_connection->isConnected()) {
        throw FbError(QStringLiteral("Veza sa bazom nije otvorena."));
    }
    // Comes before prepare(), which passes the transaction's handle to the server.
    m_transaction->start();
    prepare();

    QList<QVariant> values;
    values.reserve(m_parameters.names.size());
    for (const QString& name : std::as_const(m_parameters.names)) {
        // A name without a stored value yields an invalid QVariant, which becomes NULL. A name
        // listed twice gets its value twice.
        values << m_values.value(name);
    }
    Firebird::IAttachment* attachment = m_connection->handle();
    Firebird::ITransaction* transaction = m_transaction->handle();
    fb::FbRef<Firebird::IMessageMetadata> serverInput(
        call([&](auto* st) { return m_statement->getInputMetadata(st); }));
    fb::FbInputMessage input(serverInput.get(), values, attachment, transaction);

    if (m_isSelect) {
        // No row is fetched until next(). Passing m_row's own metadata makes the server deliver
        // rows in the layout its offsets were read from.
        m_cursor.reset(call([&](auto* st) {
            return m_statement->openCursor(st, transaction, input.metadata(), input.data(), m_row->metadata(), 0);
        }));
        return;
    }
    const bool hasOutput = m_row->count() > 0;
    call([&](auto* st) {
        m_statement->execute(st, transaction, input.metadata(), input.data(), hasOutput ? m_row->metadata() : nullptr,
            hasOutput ? m_row->data() : nullptr);
    });
    // The single output row is already in the buffer; the flag lets next() hand it out once.
    m_rowPending = hasOutput;
}

bool FbStatement::next()
{
    if (m_rowPending) {
        m_rowPending = false;
        m_hasRow = true;
        return true;
    }
    // Cleared before the fetch, so a fetch that throws leaves no current row.
    m_hasRow = false;
    if (!m_cursor) {
        return false;
    }
    const int result = call([&](auto* st) { return m_cursor->fetchNext(st, m_row->data()); });
    if (result == Firebird::IStatus::RESULT_OK) {
        m_hasRow = true;
        return true;
    }
    close();
    return false;
}

void FbStatement::close() noexcept
{
    m_hasRow = false;
    m_rowPending = false;
    if (!m_cursor) {
        return;
    }
    if (fb::tryCall([&](auto* st) { m_cursor->close(st); })) {
        m_cursor.forget();
    } else {
        m_cursor.reset();
    }
}

// Turns false once next() has handed out the single row of a statement without a cursor, though
// that row can still be read.
bool FbStatement::isOpen() const
{
    return static_cast<bool>(m_cursor) || m_rowPending;
}

void FbStatement::freeStatement() noexcept
{
    close();
    m_row.reset();
    m_preparedText.clear();
    if (!m_statement) {
        return;
    }
    if (fb::tryCall([&](auto* st) { m_statement->free(st); })) {
        m_statement.forget();
    } else {
        m_statement.reset();
    }
}

void FbStatement::connectionGone() noexcept
{
    freeStatement();
    m_connection = nullptr;
}

// The prepared statement is kept; only the cursor is closed.
void FbStatement::transactionGone() noexcept
{
    close();
    m_transaction = nullptr;
}

int FbStatement::fieldCount() const
{
    return m_row ? m_row->count() : 0;
}

// `needRow` is false for questions about the column, which need only a prepared statement, and
// true for those that read the buffer.
void FbStatement::checkField(int index, bool needRow) const
{
    if (index < 0 || index >= fieldCount()) {
        throw FbError(QStringLiteral("Polje broj %1 ne postoji (upit ima %2 polja).").arg(index).arg(fieldCount()));
    }
    if (needRow && !m_hasRow) {
        throw FbError(QStringLiteral("Upit ne stoji ni na jednom redu."));
    }
}

QString FbStatement::fieldName(int index) const
{
    checkField(index, false);
    return m_row->field(index).name;
}

int FbStatement::fieldIndex(const QString& name) const
{
    // With duplicate aliases the first one wins. Before the first prepare there are no fields, so
    // the result is -1.
    for (int i = 0; i < fieldCount(); ++i) {
        if (m_row->field(i).name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

bool FbStatement::isNull(int index) const
{
    checkField(index, true);
    return m_row->isNull(index);
}

bool FbStatement::isBlob(int index) const
{
    checkField(index, false);
    return m_row->isBlob(index);
}

bool FbStatement::isDateTime(int index) const
{
    checkField(index, false);
    return m_row->isDateTime(index);
}

namespace {

// BLOBs are read lazily, within the transaction that fetched the row.
fb::BlobReader blobReader(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction)
{
    // The handles are captured as plain pointers, so a reader serves one call and is not to be
    // stored. The null test waits until a BLOB is really read; other columns do without the
    // handles.
    return [=](ISC_QUAD id) {
        if (!attachment || !transaction) {
            throw FbError(QStringLiteral("BLOB ne može da se pročita: njegova transakcija je završena."));
        }
        return fb::readBlob(attachment, transaction, id);
    };
}

} // namespace

Firebird::IAttachment* FbStatement::attachmentHandle() const
{
    return m_connection ? m_connection->handle() : nullptr;
}

Firebird::ITransaction* FbStatement::transactionHandle() const
{
    return m_transaction ? m_transaction->handle() : nullptr;
}

QString FbStatement::asText(int index) const
{
    checkField(index, true);
    return m_row->text(index, blobReader(attachmentHandle(), transactionHandle()));
}

qint64 FbStatement::asInteger(int index) const
{
    checkField(index, true);
    return m_row->integer(index, blobReader(attachmentHandle(), transactionHandle()));
}

QDateTime FbStatement::asDateTime(int index) const
{
    checkField(index, true);
    return m_row->dateTime(index, blobReader(attachmentHandle(), transactionHandle()));
}

} // namespace vz
