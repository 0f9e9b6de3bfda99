// The same cases against the Firebird implementation on the real server and
// against the fake the other tests use, so the fake cannot drift from it.
#include "common/db/FakeConfigDatabase.h"
#include "common/db/TestDatabase.h"
#include "config/DM.h"
#include "config/firebird/FbStatement.h"
#include "config/firebird/FbTransaction.h"
#include "support/LocalProgInfo.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <memory>

namespace vz::test {
namespace {

using WebMessage = FakeConfigDatabase::WebMessage;

// The expected times derive from this fixed moment through addDays and addSecs, so the results do
// not depend on the clock.
const QDateTime Stamp(QDate(2024, 3, 5), QTime(14, 7, 9));

// One implementation with its tables: filled before a case, read back after
// it without the connection under test.
class Backend {
public:
    // The fixture owns the backend through a Backend pointer; without a virtual destructor,
    // deleting it that way would be undefined behaviour.
    virtual ~Backend() = default;
    virtual ConfigDatabase& database() = 0;
    // A null QVariant stands for NULL in the column; the ID is the one value that must be there.
    virtual void addModule(
        qint32 id, const QVariant& file, const QVariant& version, const QVariant& lastUpdate, const QVariant& inUse)
        = 0;
    virtual void addAlias(qint32 id, const QVariant& version, const QVariant& lastUpdate) = 0;
    virtual void addParameter(const QString& name, const QVariant& value) = 0;
    // The committed value; nullopt for NULL or no row; the row count beside.
    virtual std::optional<QString> storedVersion(qint32 id) = 0;
    virtual std::optional<QString> storedParameter(const QString& name) = 0;
    // storedVersion() answers nullopt for a NULL and for a missing row alike, so a case that must
    // show that no row was created compares this count.
    virtual int moduleCount() = 0;
    virtual int parameterCount() = 0;
    virtual QList<WebMessage> storedWebMessages() = 0;
    // Points the database at a server that does not answer on 127.0.0.1.
    virtual void makeUnreachable() = 0;
};

// Turns the null QVariant that stands for NULL into nullopt, the form in which the fake keeps it.
std::optional<QString> optionalText(const QVariant& value)
{
    // The optional type is spelled out because nullopt and a plain QString have no common type for
    // the conditional operator.
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

std::optional<QDateTime> optionalStamp(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional<QDateTime>(value.toDateTime());
}

// Keeps two ways to the same database apart: m_dm is the object under test, while m_db prepares
// the tables and read() looks at them through a connection of its own. A write that m_dm left
// uncommitted therefore does not show up in the stored values.
class FirebirdBackend final : public Backend {
public:
    // The Unopened tag matters to the cases: they count on a start without a connection, which the
    // first one asserts before anything else.
    FirebirdBackend()
        : m_dm(m_db.settings(), TDM1::Unopened {})
    {
    }
    ConfigDatabase& database() override { return m_dm; }
    void addModule(qint32 id, const QVariant& file, const QVariant& version, const QVariant& lastUpdate,
        const QVariant& inUse) override
    {
        m_db.exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) VALUES (:id, :fajl, "
                                 ":verzija, :last_upd, :koristi)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("fajl"), file}, {QStringLiteral("verzija"), version},
                {QStringLiteral("last_upd"), lastUpdate}, {QStringLiteral("koristi"), inUse}});
    }
    void addAlias(qint32 id, const QVariant& version, const QVariant& lastUpdate) override
    {
        m_db.exec(QStringLiteral("INSERT INTO ALIAS (ID, VERSION, LAST_UPD) VALUES (:id, :version, :last_upd)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("version"), version},
                {QStringLiteral("last_upd"), lastUpdate}});
    }
    void addParameter(const QString& name, const QVariant& value) override
    {
        m_db.exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:naziv, :vrednost)"),
            {{QStringLiteral("naziv"), name}, {QStringLiteral("vrednost"), value}});
    }
    std::optional<QString> storedVersion(qint32 id) override
    {
        return firstValue(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID=:id"), {{QStringLiteral("id"), id}});
    }
    std::optional<QString> storedParameter(const QString& name) override
    {
        return firstValue(
            QStringLiteral("SELECT VREDNOST FROM PARAMETRI WHERE NAZIV=:naziv"), {{QStringLiteral("naziv"), name}});
    }
    // The optional is used unchecked because COUNT(*) yields exactly one row and no NULL, even for
    // an empty table.
    int moduleCount() override { return firstValue(QStringLiteral("SELECT COUNT(*) FROM MODUL"))->toInt(); }
    int parameterCount() override { return firstValue(QStringLiteral("SELECT COUNT(*) FROM PARAMETRI"))->toInt(); }
    QList<WebMessage> storedWebMessages() override
    {
        QList<WebMessage> messages;
        // The columns are selected in the order in which the braces below fill WebMessage, so a
        // column moved here needs its index moved there as well.
        read(QStringLiteral("SELECT datum_vreme, status, poruka, from_zapid, to_zapid, tip, prioritet FROM web_msgs"),
            {}, [&messages](const FbStatement& row) {
                messages.append({row.asDateTime(0), static_cast<int>(row.asInteger(1)), row.asText(2),
                    static_cast<int>(row.asInteger(3)), static_cast<int>(row.asInteger(4)),
                    static_cast<int>(row.asInteger(5)), static_cast<int>(row.asInteger(6))});
            });
        return messages;
    }
    // Only m_dm is redirected, and only its server; the database name stays and m_db is not
    // touched.
    void makeUnreachable() override
    {
        // Port 1 on the loopback: nothing listens there, so the attach is refused at once.
        m_dm.setServerAndDatabase(QStringLiteral("127.0.0.1/1"), m_dm.connectionSettings().database);
    }

private:
    // Runs a query on a connection opened for this call alone and calls each for every row. The
    // callback gets the statement itself, positioned on the row, so it has to take its values
    // before it returns: the next step moves the statement on.
    template <typename Each>
    void read(const QString& sql, const QVariantMap& params, Each each) const
    {
        FbConnection connection;
        connection.setSettings(m_db.settings());
        connection.open();
        // Declared after the connection and before the statement, so destruction runs statement,
        // transaction, connection, also when one of the steps below throws.
        FbTransaction transaction(connection);
        FbStatement statement(connection, transaction);
        statement.setSql(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            statement.setParam(it.key(), it.value());
        transaction.start();
        statement.execute();
        while (statement.next())
            each(statement);
        // The cursor is closed before the transaction it reads in comes to its end.
        statement.close();
        transaction.commit();
    }
    // Gives the first column as text, numbers included; moduleCount() and parameterCount() turn it
    // back into an int. No row and a NULL both leave nullopt. Each further row with a value would
    // overwrite the one before, so the query has to yield one row at most.
    std::optional<QString> firstValue(const QString& sql, const QVariantMap& params = {}) const
    {
        std::optional<QString> value;
        read(sql, params, [&value](const FbStatement& row) {
            if (!row.isNull(0))
                value = row.asText(0);
        });
        return value;
    }

    // Must stay declared before m_dm: members are constructed in this order and m_dm's initializer
    // reads m_db.settings(). Destruction goes the other way, so the connection under test is gone
    // before the test database is.
    TestDatabase m_db;
    TDM1 m_dm;
};

// Fills and reads the fake's containers directly, past the ConfigDatabase methods, so that a case
// does not check a method with the help of the same method.
class FakeBackend final : public Backend {
public:
    ConfigDatabase& database() override { return m_fake; }
    void addModule(qint32 id, const QVariant& file, const QVariant& version, const QVariant& lastUpdate,
        const QVariant& inUse) override
    {
        // The last field keeps three states, 1, 0 and nullopt for undecided. A plain toInt() would
        // turn the null variant into 0, and module 61 would look the same as module 60.
        m_fake.modules.insert(id,
            {id, optionalText(file), optionalText(version), optionalStamp(lastUpdate),
                inUse.isNull() ? std::nullopt : std::optional<int>(inUse.toInt())});
    }
    void addAlias(qint32 id, const QVariant& version, const QVariant& lastUpdate) override
    {
        m_fake.aliases.append({id, optionalText(version), optionalStamp(lastUpdate)});
    }
    void addParameter(const QString& name, const QVariant& value) override
    {
        m_fake.parameters.insert(name, optionalText(value));
    }
    std::optional<QString> storedVersion(qint32 id) override
    {
        return m_fake.modules.contains(id) ? m_fake.modules.value(id).version : std::nullopt;
    }
    // For an unknown name value() returns a default-constructed optional, which is nullopt, the
    // same answer as for a stored NULL.
    std::optional<QString> storedParameter(const QString& name) override { return m_fake.parameters.value(name); }
    int moduleCount() override { return static_cast<int>(m_fake.modules.size()); }
    int parameterCount() override { return static_cast<int>(m_fake.parameters.size()); }
    QList<WebMessage> storedWebMessages() override { return m_fake.webMessages; }
    // The flag makes the fake fail; the address is changed as well because the expected error text
    // is built from connectionSettings().
    void makeUnreachable() override
    {
        m_fake.setServerAndDatabase(QStringLiteral("127.0.0.1/1"), m_fake.connectionSettings().database);
        m_fake.setUnreachable(true);
    }

private:
    FakeConfigDatabase m_fake;
};

// Runs every case once for each backend type. The data is filled in through the Backend interface
// alone, so both start from equal rows.
template <typename B>
class ConfigDatabaseContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp() runs before each case, so a case starts with a new backend and does not see what
        // another one wrote.
        backend = std::make_unique<B>();
        // Modules in use, one not in use, one undecided, one without a file.
        backend->addModule(51, QStringLiteral("/opt/knt/VazaZezaduz"), QVariant(), QVariant(), 1);
        backend->addModule(14, QStringLiteral("/opt/knt/Listograf"), QStringLiteral("1.0.0.0"), QVariant(), 1);
        backend->addModule(60, QStringLiteral("/opt/knt/Fibs"), QVariant(), QVariant(), 0);
        backend->addModule(61, QStringLiteral("/opt/knt/Stari"), QVariant(), QVariant(), QVariant());
        backend->addModule(70, QVariant(), QVariant(), QVariant(), 1);
        backend->addModule(99, QStringLiteral("/opt/knt/dokumenti"), QStringLiteral("3.1.0.7"), Stamp, 1);
        backend->addAlias(1, QStringLiteral("1.0.0.0"), Stamp.addDays(-9));
        backend->addAlias(2, QStringLiteral("2.0.0.4"), Stamp.addDays(1));
        backend->addParameter(QStringLiteral("custid"), QStringLiteral("KUPAC-7"));
        // A row that exists with a NULL value: setParameter() can fill it, while a name without a
        // row stays missing.
        backend->addParameter(QStringLiteral("autoupd_file_url"), QVariant());
    }
    ConfigDatabase& db() { return backend->database(); }

    std::unique_ptr<Backend> backend;
};

using Backends = ::testing::Types<FakeBackend, FirebirdBackend>;
// Puts "Fake" or "Firebird" into the test names in place of the type's index. Whatever is not
// FakeBackend is called Firebird, so a third backend needs a branch here.
class BackendNames {
public:
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, FakeBackend> ? "Fake" : "Firebird";
    }
};
TYPED_TEST_SUITE(ConfigDatabaseContract, Backends, BackendNames);

TYPED_TEST(ConfigDatabaseContract, InstalledModulesAreTheRowsInUseByIdAndOpenTheConnection)
{
    // The fixture is a base that depends on the type parameter, so its members are found only
    // through this->.
    ASSERT_FALSE(this->db().isConnected());
    // Module 51 was inserted before 14, so the order shows sorting by ID. Of the six rows, 60 (0)
    // and 61 (NULL) drop out; 70 stays although its file is NULL, which reads as an empty string.
    const QList<ModuleRow> expected {{14, QStringLiteral("/opt/knt/Listograf")},
        {51, QStringLiteral("/opt/knt/VazaZezaduz")}, {70, QString()}, {99, QStringLiteral("/opt/knt/dokumenti")}};
    EXPECT_EQ(this->db().installedModules(), expected);
    EXPECT_TRUE(this->db().isConnected());
}

TYPED_TEST(ConfigDatabaseContract, ScalarReadsGiveEmptyForNullMissingOrAClosedConnection)
{
    // The row for 14 exists, so the empty answer comes from the closed connection and not from the
    // data; the same call after openConfig() gives the file.
    EXPECT_EQ(this->db().moduleFile(14), QString()) << "read through a closed connection";
    EXPECT_EQ(this->db().databaseVersion(ModuleId::ConfigDatabase), QString());
    EXPECT_EQ(this->db().databaseDate(ModuleId::ConfigDatabase), std::nullopt);
    EXPECT_FALSE(this->db().isConnected()) << "a scalar read does not open";

    this->db().openConfig();
    EXPECT_EQ(this->db().moduleFile(14), QStringLiteral("/opt/knt/Listograf"));
    EXPECT_EQ(this->db().moduleFile(60), QStringLiteral("/opt/knt/Fibs")) << "a module not in use has its file";
    EXPECT_EQ(this->db().moduleFile(70), QString()) << "NULL";
    EXPECT_EQ(this->db().moduleFile(50), QString()) << "no row";
    EXPECT_EQ(this->db().databaseVersion(ModuleId::ConfigDatabase), QStringLiteral("3.1.0.7"));
    EXPECT_EQ(this->db().databaseVersion(ModuleId::BusinessDatabase), QStringLiteral("2.0.0.4")) << "newest ALIAS";
    EXPECT_EQ(this->db().databaseVersion(14), QString()) << "only the two databases have one";
    EXPECT_EQ(this->db().databaseDate(ModuleId::ConfigDatabase), Stamp);
    EXPECT_EQ(this->db().databaseDate(ModuleId::BusinessDatabase), Stamp.addDays(1));
    EXPECT_EQ(this->db().databaseDate(14), std::nullopt);
}

TYPED_TEST(ConfigDatabaseContract, ParameterOpensOnlyForItsReadAndLeavesAnOpenConnectionOpen)
{
    // Called on a closed connection, parameter() opens one for itself and closes it again, unlike
    // installedModules(), which leaves it open.
    EXPECT_EQ(this->db().parameter(QStringLiteral("custid")), QStringLiteral("KUPAC-7"));
    EXPECT_FALSE(this->db().isConnected());
    this->db().openConfig();
    // Three different reasons give the same empty string: a NULL value, a missing row and a name
    // in other letter case.
    EXPECT_EQ(this->db().parameter(QStringLiteral("autoupd_file_url")), QString()) << "NULL";
    EXPECT_EQ(this->db().parameter(QStringLiteral("nema")), QString()) << "no row";
    EXPECT_EQ(this->db().parameter(QStringLiteral("CUSTID")), QString()) << "names are compared exactly";
    EXPECT_TRUE(this->db().isConnected());
}

TYPED_TEST(ConfigDatabaseContract, WritesAreCommittedAndAMissingRowIsNotCreated)
{
    this->db().setModuleVersion(14, QStringLiteral("1.2.3.4"));
    // A write that meets no row is no error: the call returns without throwing, and only the
    // counts below show that nothing was added.
    this->db().setModuleVersion(50, QStringLiteral("9.9.9.9"));
    this->db().setParameter(QStringLiteral("autoupd_file_url"), QStringLiteral("http://127.0.0.1/update/update.txt"));
    this->db().setParameter(QStringLiteral("nema"), QStringLiteral("x"));
    // Seen from a connection of its own: committed, not only in the shared transaction.
    EXPECT_EQ(this->backend->storedVersion(14), QStringLiteral("1.2.3.4"));
    // Six modules come from SetUp(); an inserted row 50 would make seven.
    EXPECT_EQ(this->backend->moduleCount(), 6);
    EXPECT_EQ(this->backend->storedParameter(QStringLiteral("autoupd_file_url")),
        QStringLiteral("http://127.0.0.1/update/update.txt"));
    EXPECT_EQ(this->backend->parameterCount(), 2);
    EXPECT_TRUE(this->db().isConnected()) << "a write opens on demand";
}

TYPED_TEST(ConfigDatabaseContract, AValueTooLongIsRefusedWithTheSameTextAndChangesNothing)
{
    // The letter takes two bytes in UTF-8, so this text is 60 bytes long; a limit of 30 counted in
    // bytes would refuse it.
    const QString fits = QString(30, QChar(0x17D)); // 30 × "Ž": the column counts characters, not bytes
    this->db().setModuleVersion(14, fits);
    EXPECT_EQ(this->backend->storedVersion(14), fits);

    // The whole text is compared, line breaks and leading dashes included, and the fake has to
    // produce the same one as the server's client. The last line carries the numbers of the call
    // below: room for 30, 31 given.
    const QString expectedVersionText = QStringLiteral("Dynamic SQL Error\n"
                                                       "-SQL error code = -303\n"
                                                       "-arithmetic exception, numeric overflow, or string truncation\n"
                                                       "-string right truncation\n"
                                                       "-expected length 30, actual 31");
    const QString expectedParameterText = QStringLiteral("Parametar 1: tekst je duži od 32765 bajtova.");
    // A try block in place of EXPECT_THROW, because the message and the codes are compared too.
    // The line after the call is reached only if nothing was thrown.
    try {
        this->db().setModuleVersion(14, QString(31, QLatin1Char('7')));
        ADD_FAILURE() << "a version of 31 characters was taken";
    } catch (const FbError& error) {
        EXPECT_EQ(error.message(), expectedVersionText);
        EXPECT_EQ(error.codes(), FakeConfigDatabase::truncationCodes());
    }
    try {
        // One over the limit: 32766 ASCII characters are 32766 bytes, and a text parameter may
        // have 32765.
        this->db().setParameter(QStringLiteral("custid"), QString(32766, QLatin1Char('x')));
        ADD_FAILURE() << "a parameter longer than a parameter may be was taken";
    } catch (const FbError& error) {
        EXPECT_EQ(error.message(), expectedParameterText);
    }
    // The stored version is still the one of 30 letters that was accepted above, and custid still
    // has its value from SetUp().
    EXPECT_EQ(this->backend->storedVersion(14), fits);
    EXPECT_EQ(this->backend->storedParameter(QStringLiteral("custid")), QStringLiteral("KUPAC-7"));
    // The failed write was rolled back; the next one goes through.
    this->db().setModuleVersion(14, QStringLiteral("1.0.0.1"));
    EXPECT_EQ(this->backend->storedVersion(14), QStringLiteral("1.0.0.1"));
}

TYPED_TEST(ConfigDatabaseContract, AWebMessageIsOneRowWithTheFixedColumns)
{
    // Line breaks as CR LF and letters outside ASCII have to come back unchanged.
    const QString text = QStringLiteral("Nova verzija je dostupna:\r\nČačak, Šabac, Đakovica, Žabalj");
    this->db().recordWebMessage(Stamp, text);
    // 40000 characters are more than the 32765 bytes at which setParameter() refuses a text, so
    // the message column must take its text without that limit.
    this->db().recordWebMessage(Stamp.addSecs(1), QString(40000, QLatin1Char('m')));
    // In the order of the columns: time, status 3, text, from_zapid and to_zapid -1, tip 3,
    // prioritet 2. The caller gives only the time and the text.
    const QList<WebMessage> expected {
        {Stamp, 3, text, -1, -1, 3, 2}, {Stamp.addSecs(1), 3, QString(40000, QLatin1Char('m')), -1, -1, 3, 2}};
    EXPECT_EQ(this->backend->storedWebMessages(), expected);
}

TYPED_TEST(ConfigDatabaseContract, ConnectionStateFollowsTheServerAndDatabaseNames)
{
    this->db().connect();
    this->db().connect(); // attached already: nothing happens
    ASSERT_TRUE(this->db().isConnected());
    const ConnectionSettings settings = this->db().connectionSettings();
    this->db().setServerAndDatabase(settings.server, settings.database);
    EXPECT_TRUE(this->db().isConnected()) << "the same names keep the connection";
    // This step needs a database name with at least one lower-case letter; otherwise toUpper()
    // changes nothing and the connection rightly stays.
    this->db().setServerAndDatabase(settings.server, settings.database.toUpper());
    EXPECT_FALSE(this->db().isConnected()) << "names are compared case-sensitively";
    EXPECT_EQ(this->db().connectionSettings().database, settings.database.toUpper());
    EXPECT_EQ(this->db().connectionSettings().user, settings.user);

    // An empty name is taken here without complaint, outside the try block; the refusal is due
    // only when a connection is to be opened.
    this->db().setServerAndDatabase(settings.server, QString());
    try {
        this->db().openConfig();
        ADD_FAILURE() << "opened without a database";
    } catch (const FbError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Za vezu sa bazom nije zadata baza."));
    }
}

TYPED_TEST(ConfigDatabaseContract, AServerThatDoesNotAnswerFailsEveryOpeningWithTheClientsText)
{
    this->backend->makeUnreachable();
    QString connectText;
    // connect() is called first because its text is the reference for the other operations further
    // down.
    try {
        this->db().connect();
        ADD_FAILURE() << "attached to nothing";
    } catch (const FbError& error) {
        connectText = error.message();
        EXPECT_EQ(error.codes(), FakeConfigDatabase::unreachableCodes());
    }
    EXPECT_EQ(connectText, FakeConfigDatabase::unreachableText(this->db().connectionSettings()));
    // Runs one operation and demands the very text that connect() gave; the name passed in tells
    // in the output which operation failed the check.
    const auto failsAsConnect = [&](const char* what, const auto& call) {
        try {
            call();
            ADD_FAILURE() << what << " went through";
        } catch (const FbError& error) {
            EXPECT_EQ(error.message(), connectText) << what;
        }
    };
    // These calls open on demand, and since no attempt succeeds, each one starts again from a
    // closed connection and has to fail in the same way.
    failsAsConnect("openConfig", [&] { this->db().openConfig(); });
    failsAsConnect("installedModules", [&] { this->db().installedModules(); });
    failsAsConnect("parameter", [&] { this->db().parameter(QStringLiteral("custid")); });
    failsAsConnect("setModuleVersion", [&] { this->db().setModuleVersion(14, QStringLiteral("1.0.0.1")); });
    failsAsConnect("setParameter", [&] { this->db().setParameter(QStringLiteral("custid"), QStringLiteral("x")); });
    failsAsConnect("recordWebMessage", [&] { this->db().recordWebMessage(Stamp, QStringLiteral("x")); });
    // A scalar read does not try to open, so even here it gives an empty string and does not
    // throw.
    EXPECT_EQ(this->db().moduleFile(14), QString());
    EXPECT_FALSE(this->db().isConnected());
}

} // namespace
} // namespace vz::test
