#include "config/firebird/FbConnection.h"
#include "platform/TerminationRequest.h"

#include "config/firebird/FbStatement.h"
#include "config/firebird/FbStatus.h"
#include "config/firebird/FbTransaction.h"

#include <algorithm>

namespace vz {

using fb::call;
using fb::FbRef;

FbConnection::FbConnection() = default;

// Statements and transactions may outlive this object. close() ends their server-side work, and
// connectionGone() then tells them that their pointer to the connection is no longer usable.
FbConnection::~FbConnection()
{
    close();
    for (FbStatement* statement : m_statements) {
        statement->connectionGone();
    }
    for (FbTransaction* transaction : m_transactions) {
        transaction->connectionGone();
    }
}

void FbConnection::setSettings(const ConnectionSettings& settings)
{
    m_settings = settings;
}

const ConnectionSettings& FbConnection::settings() const
{
    return m_settings;
}

QString FbConnection::connectionString() const
{
    const QString server = m_settings.server.trimmed();
    // Only the server name is trimmed: " srv " and "cfg" give "srv:cfg". A blank server gives the
    // database text alone, without a colon.
    return server.isEmpty() ? m_settings.database : server + u':' + m_settings.database;
}

void FbConnection::open()
{
    if (!isConnected()) {
        attach(false);
    }
}

void FbConnection::createDatabase()
{
    if (isConnected()) {
        throw FbError(QStringLiteral("Veza sa bazom je već otvorena."));
    }
    attach(true);
}

void FbConnection::attach(bool create)
{
    if (m_settings.database.trimmed().isEmpty()) {
        throw FbError(QStringLiteral("Za vezu sa bazom nije zadata baza."));
    }
    const QByteArray target = connectionString().toUtf8();
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();

    FbRef<Firebird::IXpbBuilder> dpb(
        call([](auto* st) { return fb::util()->getXpbBuilder(st, Firebird::IXpbBuilder::DPB, nullptr, 0); }));
    call([&](auto* st) {
        // Every text in the block, the file name included, is UTF-8.
        dpb->insertTag(st, isc_dpb_utf8_filename);
        if (!user.isEmpty()) {
            dpb->insertString(st, isc_dpb_user_name, user.constData());
        }
        if (!password.isEmpty()) {
            dpb->insertString(st, isc_dpb_password, password.constData());
        }
        dpb->insertString(st, isc_dpb_lc_ctype, "UTF8");
        if (create) {
            dpb->insertString(st, isc_dpb_set_db_charset, "UTF8");
            dpb->insertInt(st, isc_dpb_sql_dialect, SQL_DIALECT_V6);
        }
    });

    FbRef<Firebird::IProvider> provider(fb::master()->getDispatcher());
    Firebird::IAttachment* attachment = call([&](auto* st) {
        const unsigned length = dpb->getBufferLength(st);
        const unsigned char* buffer = dpb->getBuffer(st);
        return create ? provider->createDatabase(st, target.constData(), length, buffer)
                      : provider->attachDatabase(st, target.constData(), length, buffer);
    });
    m_attachment.reset(attachment);
    TerminationRequest::reclaimSignals();
}

// Statements are freed before the rollbacks, so no cursor is still open when its transaction ends.
// The calls made in these loops must not register or unregister anything, as that would invalidate
// the iteration.
void FbConnection::endEverything() noexcept
{
    for (FbStatement* statement : m_statements) {
        statement->freeStatement();
    }
    for (FbTransaction* transaction : m_transactions) {
        transaction->rollback();
    }
}

void FbConnection::close() noexcept
{
    if (!m_attachment) {
        return;
    }
    endEverything();
    if (fb::tryCall([&](auto* st) { m_attachment->detach(st); })) {
        // A successful detach has already released the interface, so the reference is dropped
        // without a second release.
        m_attachment.forget();
    } else {
        m_attachment.reset(); // the server is gone; let the client drop what it holds
    }
}

void FbConnection::dropDatabase()
{
    if (!m_attachment) {
        throw FbError(QStringLiteral("Veza sa bazom nije otvorena."));
    }
    endEverything();
    call([&](auto* st) { m_attachment->dropDatabase(st); });
    m_attachment.forget();
}

bool FbConnection::isConnected() const
{
    return static_cast<bool>(m_attachment);
}

void FbConnection::addTransaction(FbTransaction* transaction)
{
    m_transactions.push_back(transaction);
}

void FbConnection::removeTransaction(FbTransaction* transaction)
{
    std::erase(m_transactions, transaction);
    // Statements hold a plain pointer to their transaction, so those using this one must be told
    // before it dangles; the others are left alone.
    for (FbStatement* statement : m_statements) {
        if (statement->transaction() == transaction) {
            statement->transactionGone();
        }
    }
}

void FbConnection::addStatement(FbStatement* statement)
{
    m_statements.push_back(statement);
}

void FbConnection::removeStatement(FbStatement* statement)
{
    std::erase(m_statements, statement);
}

void FbConnection::closeCursorsOf(const FbTransaction* transaction) noexcept
{
    for (FbStatement* statement : m_statements) {
        if (statement->transaction() == transaction) {
            statement->close();
        }
    }
}

} // namespace vz
