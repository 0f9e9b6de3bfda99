#include "support/FileVersion.h"

#include "platform/fileinfo/FileInfo.h"

namespace vz {

TSimpleVersion GetFileVersion(const QString& path)
{
    const FileVersionWords words = readFileVersion(path);
    return {words.ms, words.ls};
}

TDateTime GetFileDate(const QString& path)
{
    const LastWriteTime entry = lastWriteTimeUtc(path);
    switch (entry.kind) {
    case LastWriteTime::Kind::Nothing:
        return NoDate;
    case LastWriteTime::Kind::Folder:
        return 0;
    case LastWriteTime::Kind::File:
        break;
    }
    return dateTimeFromQDateTime(entry.utc);
}

} // namespace vz
