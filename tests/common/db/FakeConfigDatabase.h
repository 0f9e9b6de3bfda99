#pragma once

#include "config/ConfigDatabase.h"

#include <QList>
#include <QMap>

#include <optional>

namespace vz::test {

// The CONFIG database in memory, for tests that do not need the server. It
// answers as the Firebird implementation does, errors and their texts
// included (ConfigDatabaseContractTest runs the same cases against both):
// nothing is read through a closed connection, a text longer than its column
// is refused and changes nothing, a missing row is neither read nor created.
class FakeConfigDatabase final : public ConfigDatabase {
public:
    struct Module {
        qint32 id = 0;
        std::optional<QString> file;
        std::optional<QString> version;
        std::optional<QDateTime> lastUpdate;
        std::optional<int> inUse = 1; // KORISTI_SE
    };
    struct Alias {
        qint32 id = 0;
        std::optional<QString> version;
        std::optional<QDateTime> lastUpdate;
    };
    struct WebMessage {
        QDateTime at;
        int status = 0;
        QString text;
        int fromUser = 0;
        int toUser = 0;
        int kind = 0;
        int priority = 0;

        friend bool operator==(const WebMessage&, const WebMessage&) = default;
    };

    explicit FakeConfigDatabase(ConnectionSettings settings = defaultSettings());

    // The tables, to fill before and to look at after.
    QMap<qint32, Module> modules;
    QList<Alias> aliases;
    QMap<QString, std::optional<QString>> parameters;
    QList<WebMessage> webMessages;

    void addModule(qint32 id, const QString& file, int inUse = 1);
    // Every later attach fails as one to a server that does not answer does.
    void setUnreachable(bool unreachable) { m_unreachable = unreachable; }
    // What the database layer says when no Firebird server listens on 127.0.0.1.
    static QString unreachableText(const ConnectionSettings& settings);
    static QList<long> unreachableCodes();
    // The client's codes of a text longer than its column.
    static QList<long> truncationCodes();
    // Counts of successful attaches, for tests that check who opened when.
    int attachCount() const { return m_attaches; }

    ConnectionSettings connectionSettings() const override { return m_settings; }
    void setServerAndDatabase(const QString& server, const QString& database) override;
    void connect() override;
    void openConfig() override;
    void close() override;
    bool isConnected() const override { return m_connected; }

    QList<ModuleRow> installedModules() override;
    QString moduleFile(qint32 id) override;
    QString databaseVersion(qint32 id) override;
    std::optional<QDateTime> databaseDate(qint32 id) override;
    QString parameter(const QString& name) override;
    void setModuleVersion(qint32 id, const QString& version) override;
    void setParameter(const QString& name, const QString& value) override;
    void recordWebMessage(const QDateTime& at, const QString& text) override;

    static ConnectionSettings defaultSettings();

private:
    const Alias* newestAlias() const;

    ConnectionSettings m_settings;
    bool m_connected = false;
    bool m_unreachable = false;
    int m_attaches = 0;
};

} // namespace vz::test
