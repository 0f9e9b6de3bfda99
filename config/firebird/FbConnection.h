#pragma once

#include "config/firebird/FbRef.h"

#include <QString>

#include <vector>

namespace Firebird {
class IAttachment;
}

namespace vz {

class FbStatement;
class FbTransaction;

// Where and as whom to attach. An empty server makes the embedded engine open
// `database` (a file path) in this process; otherwise the client attaches to
// "server:database", where the database may be an alias of the server.
// The password goes only into the attach request: it is never logged, shown
// or put into an error text. Empty user or password let the client take
// ISC_USER / ISC_PASSWORD from the environment.
struct ConnectionSettings {
    QString server;
    QString database;
    QString user;
    QString password;
};

// One attachment, with the character set UTF8 so every text is Unicode.
// Transactions and statements made on it register themselves; closing the
// connection rolls the transactions back and frees the statements, which can
// be used again after the next open().
class FbConnection {
public:
    FbConnection();
    ~FbConnection();
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    // Takes effect at the next open().
    void setSettings(const ConnectionSettings& settings);
    const ConnectionSettings& settings() const;

    // Throws FbError with Firebird's text; does nothing when already connected.
    void open();
    void close() noexcept;
    bool isConnected() const;

    // Creates the database named by the settings, with DEFAULT CHARACTER SET
    // UTF8, dialect 3 and the default page size, and stays attached to it.
    void createDatabase();
    // Drops the attached database; the connection is closed afterwards.
    void dropDatabase();

    // "server:database", or the database alone for the embedded engine.
    QString connectionString() const;

private:
    friend class FbTransaction;
    friend class FbStatement;

    void attach(bool create);
    void endEverything() noexcept;
    Firebird::IAttachment* handle() const { return m_attachment.get(); }

    void addTransaction(FbTransaction* transaction);
    void removeTransaction(FbTransaction* transaction);
    void addStatement(FbStatement* statement);
    void removeStatement(FbStatement* statement);
    // A transaction ends: the server closes its cursors, so do we.
    void closeCursorsOf(const FbTransaction* transaction) noexcept;

    ConnectionSettings m_settings;
    fb::FbRef<Firebird::IAttachment> m_attachment;
    std::vector<FbTransaction*> m_transactions;
    std::vector<FbStatement*> m_statements;
};

} // namespace vz
