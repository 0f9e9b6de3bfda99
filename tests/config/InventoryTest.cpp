/*
 * Exercises building the list of installed modules from database rows and the files or folders
 * those rows point to. Tests on the fixture first write rows and files, then call load(), then
 * compare the list, the error text and the connection state. Two channels report trouble: missing
 * versions or dates are gathered in the error text with a false result, while an unreadable
 * version throws. The last test needs no fixture, because the lookup functions work on a plain
 * list built by hand.
 */
#include "config/Inventory.h"

#include "ConfigFixture.h"
#include "pebuilder/PeBuilder.h"
#include "support/SimpleVersion.h"

#include <QFile>

namespace vz {
namespace {

using test::ConfigFixture;

class InventoryTest : public ConfigFixture {
protected:
    // Builds a fresh Inventory for the call, so nothing but the fixture's database connection
    // carries over from one load to the next.
    bool load(TLocalProgInfoList& list, QString& errorText)
    {
        return Inventory(*dm, regional).LoadLocalProgInfo(list, errorText);
    }
    // Keeps the list's own order and any duplicates, so comparing the result checks order as well
    // as membership.
    static QList<qint32> ids(const TLocalProgInfoList& list)
    {
        QList<qint32> result;
        for (const TLocalProgInfo& info : list) {
            result << info.Modul;
        }
        return result;
    }
};

// Rows go in as 120, 99, 50, 14, 30 and must come out as 14, 50, 99, 100. Module 120 drops out
// because its path does not exist, and 100 has no module row at all: it is built from the alias
// rows.
TEST_F(InventoryTest, ProgramsFoldersAndDatabasesInIdOrder)
{
    pe::PeOptions versioned;
    versioned.fileVersion = {4, 2, 0, 118};
    const QString listograf = makeFile(QStringLiteral("Listograf/Listograf.exe"), pe::buildPe(versioned));
    const QString zovarir = makeFile(QStringLiteral("Zovarir/Zovarir.exe"));
    const QString documents = makeFolder(QStringLiteral("Dokumenti"));
    // Written at a known universal time: the date is that time, not local time.
    {
        // setFileTime() needs an open file, and the inner scope closes it again before the
        // inventory looks at it.
        QFile file(listograf);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime(QDate(2024, 3, 7), QTime(21, 30), Qt::UTC), QFileDevice::FileModificationTime));
    }
    addModule(120, folder.filePath(QStringLiteral("missing/Prog.exe")));
    addModule(99, documents, QStringLiteral("2.1.0.7"), QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30)));
    addModule(50, zovarir);
    addModule(14, listograf);
    // The file exists, so it is the final argument 0 that keeps module 30 out of the list.
    addModule(30, makeFile(QStringLiteral("unused.exe")), {}, {}, 0);
    // Two alias rows compete for entry 100; the version and date expected below are those of the
    // second.
    addAlias(1, QStringLiteral("1.0.0.0"), QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    addAlias(2, QStringLiteral("3.4.5.6"), QDateTime(QDate(2024, 2, 1), QTime(8, 0)));

    TLocalProgInfoList list;
    // Starts with old text to show that a successful load empties it.
    QString errorText = QStringLiteral("stale");
    ASSERT_TRUE(load(list, errorText));
    EXPECT_TRUE(errorText.isEmpty());
    // Stops the test on a mismatch, since the checks below index four entries.
    ASSERT_EQ(ids(list), (QList<qint32> {14, 50, 99, 100}));

    EXPECT_EQ(list[0].FileLocation, listograf);
    EXPECT_EQ(SimpleVersionToStr(list[0].Version), QStringLiteral("4.2.0.118"));
    EXPECT_EQ(SimpleVersionToStr(list[1].Version), QStringLiteral("0.0.0.0")) << "a file without version information";
    EXPECT_EQ(qDateTimeFromDateTime(list[0].FileDate), QDateTime(QDate(2024, 3, 7), QTime(21, 30), Qt::UTC));
    EXPECT_EQ(SimpleVersionToStr(list[2].Version), QStringLiteral("2.1.0.7"));
    // The stored 10:20:30 comes back with the same digits read as UTC: a database date is not
    // shifted by the local zone.
    EXPECT_EQ(qDateTimeFromDateTime(list[2].FileDate), QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30), Qt::UTC));
    // Entry 100 shares the folder of module 99.
    EXPECT_EQ(list[3].FileLocation, documents);
    EXPECT_EQ(SimpleVersionToStr(list[3].Version), QStringLiteral("3.4.5.6"));
    EXPECT_EQ(qDateTimeFromDateTime(list[3].FileDate), QDateTime(QDate(2024, 2, 1), QTime(8, 0), Qt::UTC));

    EXPECT_TRUE(HasLocalModule(list, 50));
    EXPECT_FALSE(HasLocalModule(list, 120));
    EXPECT_EQ(FindLocalFileLocation(list, 50), zovarir);
    EXPECT_EQ(GetModuleDisplayName(list, 14), QStringLiteral("Listograf.exe"));
    EXPECT_EQ(GetModuleDisplayName(list, 99), QStringLiteral("Dokumenti"));
}

// Without its folder, module 99 is skipped before its empty version and date could be reported,
// and 100 goes with it, so the absent alias row gives no message either.
TEST_F(InventoryTest, MissingDocumentsFolderLeavesOutBothDatabasesSilently)
{
    addModule(99, folder.filePath(QStringLiteral("no-such-folder")), QString(), QVariant());
    addModule(14, makeFile(QStringLiteral("Listograf.exe")));
    TLocalProgInfoList list;
    QString errorText;
    EXPECT_TRUE(load(list, errorText));
    EXPECT_TRUE(errorText.isEmpty());
    EXPECT_EQ(ids(list), QList<qint32> {14});
}

// Module 99 lacks a version and the alias row lacks a date. Both messages are joined by a space,
// and a false result does not mean an empty list.
TEST_F(InventoryTest, MissingDatabaseVersionAndDateAreCollected)
{
    addModule(99, makeFolder(QStringLiteral("Dokumenti")), QString(), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    addAlias(7, QStringLiteral("1.0.0.0"), QVariant());
    TLocalProgInfoList list;
    QString errorText;
    EXPECT_FALSE(load(list, errorText));
    EXPECT_EQ(
        errorText, QStringLiteral("Nije postavljena verzija za CONFIG bazu! Nije postavljen datum verzije za bazu!"));
    EXPECT_EQ(ids(list), (QList<qint32> {99, 100})) << "the entries are added all the same";
}

TEST_F(InventoryTest, NoAliasRowGivesBothBusinessDatabaseMessages)
{
    addModule(99, makeFolder(QStringLiteral("Dokumenti")), QStringLiteral("1.0.0.0"),
        QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    TLocalProgInfoList list;
    QString errorText;
    EXPECT_FALSE(load(list, errorText));
    EXPECT_EQ(errorText, QStringLiteral("Nije postavljena verzija za bazu! Nije postavljen datum verzije za bazu!"));
}

// A folder under an id other than 99 still gets the CONFIG version message, but its missing date
// goes unreported and becomes 0.0. No entry 100 appears without module 99.
TEST_F(InventoryTest, FolderOfAnotherModuleHasNoVersionAndDateZero)
{
    addModule(30, makeFolder(QStringLiteral("Neki folder")));
    TLocalProgInfoList list;
    QString errorText;
    EXPECT_FALSE(load(list, errorText));
    EXPECT_EQ(errorText, QStringLiteral("Nije postavljena verzija za CONFIG bazu!"));
    ASSERT_EQ(ids(list), QList<qint32> {30});
    EXPECT_EQ(list[0].FileDate, 0.0);
    EXPECT_FALSE(IsVersionSet(list[0].Version));
}

// An empty version is reported as text, but "1.2" has two parts instead of four and ends the load
// with an exception.
TEST_F(InventoryTest, UnreadableStoredVersionRaises)
{
    addModule(
        99, makeFolder(QStringLiteral("Dokumenti")), QStringLiteral("1.2"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    TLocalProgInfoList list;
    QString errorText;
    EXPECT_THROW(load(list, errorText), ConvertError);
}

// The load leaves both the connection and the transaction open for whoever comes next.
TEST_F(InventoryTest, OpensAClosedConnectionOnDemand)
{
    addModule(14, makeFile(QStringLiteral("Listograf.exe")));
    dm->DBConfig.close();
    TLocalProgInfoList list;
    QString errorText;
    EXPECT_TRUE(load(list, errorText));
    EXPECT_TRUE(dm->DBConfig.isConnected());
    EXPECT_TRUE(dm->trConfig.isActive());
    EXPECT_EQ(list.size(), 1);
}

// Lookups on an absent module answer with neutral values instead of failing. Module 100 is the
// exception, with a fixed display name even in an empty list.
TEST(LocalProgInfoLookups, AnswerForModulesThatAreNotInstalled)
{
    const TLocalProgInfoList empty;
    EXPECT_EQ(GetModuleDisplayName(empty, 100), QStringLiteral("Dokumenti"));
    EXPECT_EQ(GetModuleDisplayName(empty, 14), QString());
    EXPECT_EQ(GetLocalFileDate(empty, 14), NoDate);
    EXPECT_FALSE(IsVersionSet(GetLocalVersion(empty, 14)));
    EXPECT_EQ(FindLocalFileLocation(empty, 14), QString());

    const TLocalProgInfoList twice {
        {QStringLiteral("/a/first"), 5, {}, 1.0}, {QStringLiteral("/b/second"), 5, {}, 2.0}};
    EXPECT_EQ(GetLocalFileDate(twice, 5), 1.0) << "the first entry in list order";
    EXPECT_EQ(GetModuleDisplayName(twice, 5), QStringLiteral("first"));
    // Backslashes must split the path too, whichever separator the host system uses.
    const TLocalProgInfoList windowsPath {{QStringLiteral("C:\\Programi\\Merkantor.exe"), 7, {}, 0}};
    EXPECT_EQ(GetModuleDisplayName(windowsPath, 7), QStringLiteral("Merkantor.exe"));
}

} // namespace
} // namespace vz
