#pragma once

#include "support/DateTime.h"
#include "support/SimpleVersion.h"

#include <QList>
#include <QString>

namespace vz {

// Module ids with a fixed meaning.
namespace ModuleId {
constexpr qint32 Listograf = 14;
constexpr qint32 DatabaseUpdater = 50;
constexpr qint32 Self = 51;
constexpr qint32 Fibs = 60;
constexpr qint32 ConfigDatabase = 99;
constexpr qint32 BusinessDatabase = 100;
} // namespace ModuleId

// One installed module.
struct TLocalProgInfo {
    QString FileLocation;
    qint32 Modul = 0;
    TSimpleVersion Version;
    TDateTime FileDate = NoDate;
};

using TLocalProgInfoList = QList<TLocalProgInfo>;

// Lookups by module id; each uses the first entry in list order.
bool HasLocalModule(const TLocalProgInfoList& list, qint32 id);
TSimpleVersion GetLocalVersion(const TLocalProgInfoList& list, qint32 id);
TDateTime GetLocalFileDate(const TLocalProgInfoList& list, qint32 id);
QString FindLocalFileLocation(const TLocalProgInfoList& list, qint32 id);
QString GetModuleDisplayName(const TLocalProgInfoList& list, qint32 id);

} // namespace vz
