#include "support/LocalProgInfo.h"

#include <algorithm>

namespace vz {

namespace {

const TLocalProgInfo* findModule(const TLocalProgInfoList& list, qint32 id)
{
    const auto it
        = std::find_if(list.cbegin(), list.cend(), [id](const TLocalProgInfo& info) { return info.Modul == id; });
    return it == list.cend() ? nullptr : &*it;
}

} // namespace

bool HasLocalModule(const TLocalProgInfoList& list, qint32 id)
{
    return findModule(list, id) != nullptr;
}

TSimpleVersion GetLocalVersion(const TLocalProgInfoList& list, qint32 id)
{
    const TLocalProgInfo* info = findModule(list, id);
    return info ? info->Version : TSimpleVersion {};
}

TDateTime GetLocalFileDate(const TLocalProgInfoList& list, qint32 id)
{
    const TLocalProgInfo* info = findModule(list, id);
    return info ? info->FileDate : NoDate;
}

QString FindLocalFileLocation(const TLocalProgInfoList& list, qint32 id)
{
    const TLocalProgInfo* info = findModule(list, id);
    return info ? info->FileLocation : QString();
}

QString GetModuleDisplayName(const TLocalProgInfoList& list, qint32 id)
{
    if (id == ModuleId::ConfigDatabase || id == ModuleId::BusinessDatabase) {
        return QStringLiteral("Dokumenti");
    }
    const QString location = FindLocalFileLocation(list, id);
    // Both separators: the stored paths may be Windows paths.
    const qsizetype cut = std::max(location.lastIndexOf(QLatin1Char('/')), location.lastIndexOf(QLatin1Char('\\')));
    return location.mid(cut + 1);
}

} // namespace vz
