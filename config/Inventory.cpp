#include "config/Inventory.h"

#include "config/DM.h"
#include "support/FileVersion.h"

#include <QFileInfo>

namespace vz {

namespace {

const QString InventorySql = QStringLiteral("SELECT ID, FAJL\nFROM MODUL\nWHERE KORISTI_SE=1\nORDER BY ID");
const QString ConfigVersionSql = QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID=99");
const QString BusinessVersionSql = QStringLiteral("SELECT VERSION FROM ALIAS WHERE ID=(SELECT MAX(ID) FROM ALIAS)");
const QString ConfigDateSql = QStringLiteral("SELECT LAST_UPD FROM MODUL WHERE ID=99");
const QString BusinessDateSql = QStringLiteral("SELECT LAST_UPD FROM ALIAS WHERE ID=(SELECT MAX(ID) FROM ALIAS)");

} // namespace

Inventory::Inventory(TDM1& dm, const RegionalSettings& regional)
    : m_dm(dm)
    , m_regional(regional)
{
}

QList<Inventory::ModuleRow> Inventory::moduleRows()
{
    m_dm.openConfig();
    FbStatement& query = m_dm.qryLocalProgInfo;
    query.close();
    query.setSql(InventorySql);
    query.execute();
    QList<ModuleRow> rows;
    while (query.next()) {
        rows.append({static_cast<qint32>(query.asInteger(0)), query.asText(1)});
    }
    query.close();
    return rows;
}

QStringList Inventory::programModuleFiles()
{
    QStringList files;
    for (const ModuleRow& row : moduleRows()) {
        if (row.id != ModuleId::ConfigDatabase && row.id != ModuleId::BusinessDatabase && !row.file.isEmpty()) {
            files << row.file;
        }
    }
    return files;
}

QStringList Inventory::packageFolders()
{
    // Both database packages unpack into the documents folder.
    for (const ModuleRow& row : moduleRows()) {
        if (row.id == ModuleId::ConfigDatabase && !row.file.isEmpty()) {
            return {row.file};
        }
    }
    return {};
}

bool Inventory::LoadLocalProgInfo(TLocalProgInfoList& list, QString& errorText)
{
    errorText.clear();
    QStringList messages;
    const QList<ModuleRow> rows = moduleRows();

    QString documentsFolder;
    for (const ModuleRow& row : rows) {
        if (row.id == ModuleId::ConfigDatabase) {
            documentsFolder = row.file;
        }
        const QFileInfo info(row.file);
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
    if (id != ModuleId::ConfigDatabase && id != ModuleId::BusinessDatabase) {
        return {};
    }
    const QString& sql = id == ModuleId::ConfigDatabase ? ConfigVersionSql : BusinessVersionSql;
    return StrToSimpleVersion(QueryScalar(&m_dm.DBConfig, sql, 0, m_regional));
}

TDateTime Inventory::GetDatabaseDate(qint32 id) const
{
    if (id != ModuleId::ConfigDatabase && id != ModuleId::BusinessDatabase) {
        return 0;
    }
    const QString& sql = id == ModuleId::ConfigDatabase ? ConfigDateSql : BusinessDateSql;
    const std::optional<QDateTime> date = m_regional.parseDateTime(QueryScalar(&m_dm.DBConfig, sql, 0, m_regional));
    return date ? dateTimeFromQDateTime(*date) : NoDate;
}

} // namespace vz
