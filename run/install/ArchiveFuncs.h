#pragma once

#include "platform/Error.h"

#include <QString>

#include <functional>

namespace vz {

class RunLog;

enum class ArchiveKind { None = 0, Zip = 1, SevenZip = 2 };

// An archive that cannot be opened or unpacked; the message is readable as it stands.
class ArchiveError : public Error {
public:
    using Error::Error;
};

// Told about every entry that is not unpacked because it would land outside
// the target folder: the entry's name as stored and the reason.
using RefusedEntryHandler = std::function<void(const QString& entryName, const QString& reason)>;

// By the extension of the file the address names (addressFileExtension), in
// lower case: ".zip" ZIP, ".7z" 7z, anything else (and an empty address) none.
ArchiveKind GetArchiveKind(const QString& url);

// Unpacks a documents package into targetFolder and writes its lines into the
// run log. False when the archive could not be opened or fully unpacked.
bool ExtractArchive(const QString& archiveFile, const QString& targetFolder, ArchiveKind kind, RunLog& log);

// Unpacks every item of a 7z archive below targetFolder; raises ArchiveError.
void Extract7zArchive(const QString& archiveFile, const QString& targetFolder, const RefusedEntryHandler& refused = {});

// Single quotation marks around a path, inner ones doubled, as paths stand in messages.
QString quotedPath(const QString& path);

} // namespace vz
