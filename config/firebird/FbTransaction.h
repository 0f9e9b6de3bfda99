#pragma once

#include "config/firebird/FbRef.h"

namespace Firebird {
class ITransaction;
}

namespace vz {

class FbConnection;

// One transaction on a connection: read committed, waiting at most 10 s for a
// lock. Ending it without a commit rolls it back. Must not outlive its
// connection's object (the connection forgets it first if it does).
class FbTransaction {
public:
    explicit FbTransaction(FbConnection& connection);
    ~FbTransaction();
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    // Throws FbError when the connection is closed; does nothing when already active.
    void start();
    // Throws FbError when not active or when the server refuses; then it stays active.
    void commit();
    // Does nothing when not active; never throws.
    void rollback() noexcept;
    bool isActive() const;

private:
    friend class FbConnection;
    friend class FbStatement;

    Firebird::ITransaction* handle() const { return m_handle.get(); }
    FbConnection* connection() const { return m_connection; }
    void connectionGone() noexcept;

    FbConnection* m_connection;
    fb::FbRef<Firebird::ITransaction> m_handle;
};

} // namespace vz
