/*
 * Builds the picture of what is installed from the module rows of the CONFIG database. Program
 * modules take their version and date from the file on disk, while the two databases take theirs
 * from values stored under their ids. LoadLocalProgInfo joins both kinds in one list and reports
 * missing values as text. The rows are fetched again on each call, so the database has to be
 * reachable whenever these methods are used.
 */
#include "config/Inventory.h"

#include "config/ConfigDatabase.h"
#include "support/FileVersion.h"

#include <QFileInfo>

namespace vz {

Inventory::Inventory(ConfigDatabase& database, const RegionalSettings& regional)
    : m_database(database)
    , m_regional(regional)
{
}

QStringList Inventory::programModuleFiles()
{
    QStringList files;
    for (const ModuleRow& row : m_database.installedModules()) {
        // The row of the CONFIG database names a folder, so the database ids are kept out of a
        // list of files.
        if (row.id != ModuleId::ConfigDatabase && row.id != ModuleId::BusinessDatabase && !row.file.isEmpty()) {
            files << row.file;
        }
    }
    return files;
}

QStringList Inventory::packageFolders()
{
    // Both database packages unpack into the documents folder.
    for (const ModuleRow& row : m_database.installedModules()) {
        if (row.id == ModuleId::ConfigDatabase && !row.file.isEmpty()) {
            return {row.file};
        }
    }
    return {};
}

// Appends to the list without clearing it. False means that some version or date is not set; the
// entries concerned are in the list all the same.
bool Inventory::LoadLocalProgInfo(TLocalProgInfoList& list, QString& errorText)
{
    errorText.clear();
    QStringList messages;
    const QList<ModuleRow> rows = m_database.installedModules();

    QString documentsFolder;
    for (const ModuleRow& row : rows) {
        if (row.id == ModuleId::ConfigDatabase) {
            // Kept before the existence test below, for the business database entry added after
            // the loop.
            documentsFolder = row.file;
        }
        const QFileInfo info(row.file);
        // A module recorded in the database but absent from the disk is left out without a
        // message.
        if (row.file.isEmpty() || !info.exists()) {
            continue;
        }
        if (info.isFile()) {
            list.append({row.file, row.id, GetFileVersion(row.file), GetFileDate(row.file)});
            continue;
        }
        const TLocalProgInfo entry {row.file, row.id, GetDatabaseVersion(row.id), GetDatabaseDate(row.id)};
        if (entry.Version == TSimpleVersion {}) {
            messages << QStringLiteral("Nije postavljena verzija za CONFIG bazu!");
        }
        if (!IsDateSet(entry.FileDate)) {
            messages << QStringLiteral("Nije postavljen datum verzije za CONFIG bazu!");
        }
        list.append(entry);
    }

    // The business database shares the CONFIG folder and differs by its id, so it is listed just
    // when the CONFIG entry is.
    if (HasLocalModule(list, ModuleId::ConfigDatabase)) {
        const TLocalProgInfo business {documentsFolder, ModuleId::BusinessDatabase,
            GetDatabaseVersion(ModuleId::BusinessDatabase), GetDatabaseDate(ModuleId::BusinessDatabase)};
        if (business.Version == TSimpleVersion {}) {
            messages << QStringLiteral("Nije postavljena verzija za bazu!");
        }
        if (!IsDateSet(business.FileDate)) {
            messages << QStringLiteral("Nije postavljen datum verzije za bazu!");
        }
        list.append(business);
    }

    errorText = messages.join(QLatin1Char(' '));
    return messages.isEmpty();
}

TSimpleVersion Inventory::GetDatabaseVersion(qint32 id) const
{
    // Other ids have no stored version to ask for and get the empty one without a query.
    if (id != ModuleId::ConfigDatabase && id != ModuleId::BusinessDatabase) {
        return {};
    }
    return StrToSimpleVersion(m_database.databaseVersion(id));
}

TDateTime Inventory::GetDatabaseDate(qint32 id) const
{
    if (id != ModuleId::ConfigDatabase && id != ModuleId::BusinessDatabase) {
        return 0;
    }
    const std::optional<QDateTime> stored = m_database.databaseDate(id);
    if (!stored) {
        return NoDate;
    }
    // Read back through its regional text, as every date of the inventory is:
    // what is compared is what the user is shown (whole seconds, the regional year).
    const std::optional<QDateTime> date = m_regional.parseDateTime(m_regional.formatDateTime(*stored));
    // A date whose regional text cannot be parsed back counts as not set, which LoadLocalProgInfo
    // then reports.
    return date ? dateTimeFromQDateTime(*date) : NoDate;
}

} // namespace vz
