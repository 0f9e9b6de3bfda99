/*
 * Wraps one client transaction whose handle doubles as the active flag: start fills it, a
 * successful commit or any rollback empties it, and start may then run again. The object stays
 * registered with its connection until it is destroyed or connectionGone cuts the tie, and both
 * ways of ending have the connection close this transaction's cursors before the handle goes.
 */
#include "config/firebird/FbTransaction.h"

#include "config/firebird/FbConnection.h"
#include "config/firebird/FbStatus.h"

namespace vz {

using fb::call;

namespace {
constexpr int LockTimeoutSeconds = 10;
}

FbTransaction::FbTransaction(FbConnection& connection)
    : m_connection(&connection)
{
    connection.addTransaction(this);
}

FbTransaction::~FbTransaction()
{
    rollback();
    // Null after connectionGone, when there is nothing left to deregister from.
    if (m_connection) {
        m_connection->removeTransaction(this);
    }
}

void FbTransaction::start()
{
    if (isActive()) {
        return;
    }
    if (!m_connection || !m_connection->isConnected()) {
        throw FbError(QStringLiteral("Veza sa bazom nije otvorena."));
    }
    fb::FbRef<Firebird::IXpbBuilder> tpb(
        call([](auto* st) { return fb::util()->getXpbBuilder(st, Firebird::IXpbBuilder::TPB, nullptr, 0); }));
    Firebird::IAttachment* attachment = m_connection->handle();
    m_handle.reset(call([&](auto* st) {
        tpb->insertTag(st, isc_tpb_write);
        tpb->insertTag(st, isc_tpb_read_committed);
        tpb->insertTag(st, isc_tpb_rec_version);
        tpb->insertTag(st, isc_tpb_wait);
        tpb->insertInt(st, isc_tpb_lock_timeout, LockTimeoutSeconds);
        return attachment->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
    }));
}

void FbTransaction::commit()
{
    if (!isActive()) {
        throw FbError(QStringLiteral("Transakcija nije aktivna."));
    }
    m_connection->closeCursorsOf(this);
    call([&](auto* st) { m_handle->commit(st); });
    // Reached only when commit did not throw. Firebird releases the interface itself on success,
    // so the pointer is dropped without a second release; after a refusal the handle stays and a
    // rollback is still possible.
    m_handle.forget();
}

void FbTransaction::rollback() noexcept
{
    if (!isActive()) {
        return;
    }
    if (m_connection) {
        m_connection->closeCursorsOf(this);
    }
    if (fb::tryCall([&](auto* st) { m_handle->rollback(st); })) {
        m_handle.forget();
    } else {
        m_handle.reset(); // the attachment is broken; the server rolls back on its own
    }
}

bool FbTransaction::isActive() const
{
    return static_cast<bool>(m_handle);
}

void FbTransaction::connectionGone() noexcept
{
    // Must come before the pointer is cleared, since rollback closes the cursors through
    // m_connection.
    rollback();
    m_connection = nullptr;
}

} // namespace vz
