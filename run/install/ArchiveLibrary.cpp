/*
 * Loads libarchive at run time and hands out one shared table of its functions. load() opens the
 * library and looks up the listed names, and libarchive() keeps the filled table for later calls.
 */
#include "run/install/ArchiveLibrary.h"

#include "platform/DynamicLibrary.h"
#include "run/install/ArchiveFuncs.h"

namespace vz {

namespace {

ArchiveLibrary load()
{
    // Loaded once and kept for the rest of the process.
    static const DynamicLibrary* const library = new DynamicLibrary({"libarchive.so.13"});
    if (!library->isLoaded()) {
        throw ArchiveError(
            QStringLiteral("Biblioteka za raspakivanje (libarchive) se ne može učitati: %1").arg(library->errorText()));
    }
    ArchiveLibrary functions;
    QStringList missing;
// A listed name serves as both symbol and member: entry_size looks up archive_entry_size into
// functions.entry_size. Names not found gather in missing, so that one message lists them
// together.
#define VZ_ARCHIVE_RESOLVE(name) library->resolve("archive_" #name, functions.name, missing);
    VZ_ARCHIVE_FUNCTIONS(VZ_ARCHIVE_RESOLVE)
#undef VZ_ARCHIVE_RESOLVE
    if (!missing.isEmpty()) {
        throw ArchiveError(QStringLiteral("Biblioteci za raspakivanje (libarchive) nedostaje %1")
                               .arg(missing.join(QStringLiteral(", "))));
    }
    return functions;
}

} // namespace

const ArchiveLibrary& libarchive()
{
    // Threads that arrive here together at first wait for a single load, as the language guards
    // this static.
    static const ArchiveLibrary loaded = load();
    return loaded;
}

} // namespace vz
