#pragma once

#include "run/install/ArchiveFuncs.h"

#include <QString>

#include <memory>

struct archive;

namespace vz {

// Unpacks one ZIP or 7z archive below a folder with libarchive.
//
// Every entry is checked before anything is written: names with a ".." part,
// absolute names, entries that are not a file, a folder or a link (fifos,
// devices), and links whose target leads outside the folder are refused
// (reported, skipped, and the extraction counts as failed at its end). A link
// target may have ".." only as its leading parts and must lead below the folder
// also through the links on disk; after the last entry (or a failure) every
// link made is checked again, as later entries can change where it leads, and
// removed and reported when it leads out. Nothing is written through a link:
// an entry's folders are opened from the target folder down, one part at a
// time and never following a link, and the file, folder or link is made
// relative to its opened folder (the folders opened stay open for the next
// entries). What the link checks looked at is remembered, so the work is
// linear in the archive however deep its folders or long its chains of links.
// A file entry is unpacked into a hidden temporary file beside its place, must
// have exactly its stated size and be on the disk before it is renamed over its
// place, so an existing file is replaced whole (also a read-only one) or not at
// all; the flushes and renames go on beside the unpacking of the next entries. A damaged entry or any write error (a
// full disk, say) ends the extraction with ArchiveError naming the file and the system's error; the complete entries
// before it stay in place.
class ArchiveExtractor {
public:
    enum class Format { Zip, SevenZip };

    // Opens the archive; raises ArchiveError when it is not one of that format.
    ArchiveExtractor(const QString& archiveFile, Format format);
    ~ArchiveExtractor();
    ArchiveExtractor(const ArchiveExtractor&) = delete;
    ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

    // Raises ArchiveError at the first failure or, after the last entry, when
    // entries were refused.
    void extractAll(const QString& targetFolder, const RefusedEntryHandler& refused);

private:
    struct ReaderDeleter {
        void operator()(archive* reader) const;
    };
    QString m_archiveFile;
    std::unique_ptr<archive, ReaderDeleter> m_reader;
};

} // namespace vz
