/*
 * Gives the update-file tests a reader wired to an offer, settings, an inventory and a database.
 * SetUp picks the database, builds the inventory on it and then the reader on both. A test fills
 * the installed list by install or by database rows, calls parse, and reads the outcome from
 * state. Nothing here clears state between two readings of one test.
 */
#pragma once

#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "config/DM.h"
#include "config/Inventory.h"
#include "config/LoadedSettings.h"
#include "discovery/UpdateFileReader.h"
#include "support/UpdateOffer.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vz::test {

// Local time without milliseconds; leaving out the time means midnight, as a date alone does in an
// update file.
inline TDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return dateTimeFromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

// The offer read and the settings it is read under, an inventory on a CONFIG database and a folder for
// update description files. Ordinary modules never touch the database, so
// `sharedDatabase` tests share one; the database tests take a fresh one each.
class UpdateFileFixture : public ::testing::Test {
private:
    // First, so they outlive everything that refers to them.
    bool m_sharedDatabase;
    // Declared before m_ownDm, which is built from its settings, so it is destroyed after it.
    std::unique_ptr<TestDatabase> m_ownDb;
    std::unique_ptr<TDM1> m_ownDm;
    // Static because the test framework makes a new fixture object for each test.
    static inline std::unique_ptr<TestDatabase> s_db;
    static inline std::unique_ptr<TDM1> s_dm;

protected:
    explicit UpdateFileFixture(bool sharedDatabase = true)
        : m_sharedDatabase(sharedDatabase)
    {
    }

    // The module goes before the database whose settings it was built from. Both pointers end up
    // null, so a later suite's SetUp builds a new pair.
    static void TearDownTestSuite()
    {
        s_dm.reset();
        s_db.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        if (m_sharedDatabase) {
            // Only the first test of a suite pays for the creation.
            if (!s_db) {
                s_db = std::make_unique<TestDatabase>();
                s_dm = std::make_unique<TDM1>(s_db->settings());
            }
            db = s_db.get();
            dm = s_dm.get();
        } else {
            m_ownDb = std::make_unique<TestDatabase>();
            m_ownDm = std::make_unique<TDM1>(m_ownDb->settings());
            db = m_ownDb.get();
            dm = m_ownDm.get();
        }
        inventory = std::make_unique<Inventory>(*dm, regional);
        reader = std::make_unique<UpdateFileReader>(state, settings, *inventory, regional);
        // Set after the reader is built: tests change settings and regional later still and expect
        // this same reader to follow.
        settings.CheckType = 0;
    }

    // Appends to the installed list only; no program file or MODUL row is made. Id 14 gets the
    // path /opt/erp/modul14.exe.
    void install(qint32 id, const QString& version, TDateTime date)
    {
        state.LocalProgInfoList.append(
            {QStringLiteral("/opt/erp/modul%1.exe").arg(id), id, StrToSimpleVersion(version), date});
    }

    QString writeUpdateFile(const QByteArray& content, const QString& name = QStringLiteral("update.txt")) const
    {
        const QString path = folder.filePath(name);
        writeFile(path, content);
        return path;
    }

    // Returns only the reader's verdict. The default file name is reused, so a second call
    // replaces the first file.
    bool parse(const QByteArray& content) { return reader->ParseUpdateFile(writeUpdateFile(content)); }

    // "id offered<-installed" per record, in list order, for readable failures.
    QStringList records() const
    {
        QStringList result;
        for (const auto& info : state.UpdProgInfoList) {
            result << QStringLiteral("%1 %2<-%3")
                          .arg(info->Modul)
                          .arg(SimpleVersionToStr(info->Version), SimpleVersionToStr(info->OldVersion));
        }
        return result;
    }
    QList<qint32> ids() const
    {
        QList<qint32> result;
        for (const auto& info : state.UpdProgInfoList) {
            result << info->Modul;
        }
        return result;
    }

    void addModule(int id, const QString& file, const QVariant& version = {}, const QVariant& lastUpdate = {}) const
    {
        db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) "
                                "VALUES (:id, :fajl, :verzija, :last_upd, 1)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("fajl"), file}, {QStringLiteral("verzija"), version},
                {QStringLiteral("last_upd"), lastUpdate}});
    }
    // For module 100 the tests expect the values of the row with the highest ID and latest date.
    void addAlias(int id, const QVariant& version, const QVariant& lastUpdate) const
    {
        db->exec(QStringLiteral("INSERT INTO ALIAS (ID, VERSION, LAST_UPD) VALUES (:id, :version, :last_upd)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("version"), version},
                {QStringLiteral("last_upd"), lastUpdate}});
    }

    QTemporaryDir folder;
    RegionalSettings regional = serbianRegionalSettings();
    UpdateOffer state;
    LoadedSettings settings;
    // Not owned: points into the shared or the own pair, whichever SetUp chose.
    TestDatabase* db = nullptr;
    TDM1* dm = nullptr;
    std::unique_ptr<Inventory> inventory;
    std::unique_ptr<UpdateFileReader> reader;
};

} // namespace vz::test
