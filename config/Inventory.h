#pragma once

#include "support/LocalProgInfo.h"
#include "support/RegionalSettings.h"

#include <QList>
#include <QStringList>

namespace vz {

class ConfigDatabase;

// Builds the inventory of installed modules from MODUL, the program files on
// disk and the database versions stored in CONFIG.
class Inventory {
public:
    Inventory(ConfigDatabase& database, const RegionalSettings& regional);

    // Appends to list; collects messages into errorText and returns false when
    // any was collected. A failed query or an unreadable stored version throws.
    bool LoadLocalProgInfo(TLocalProgInfoList& list, QString& errorText);

    // The stored program file of every module in use (the packages aside),
    // whether or not it is on disk now.
    QStringList programModuleFiles();
    // The folders the database packages unpack into.
    QStringList packageFolders();

    // For ids 99 and 100, read from CONFIG; 0.0.0.0 otherwise. Throws
    // ConvertError for a stored version that is not four numbers.
    TSimpleVersion GetDatabaseVersion(qint32 id) const;
    // For ids 99 and 100; -1 when missing or unreadable; 0 otherwise.
    TDateTime GetDatabaseDate(qint32 id) const;

private:
    ConfigDatabase& m_database;
    const RegionalSettings& m_regional;
};

} // namespace vz
