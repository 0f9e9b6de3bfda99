#pragma once

#include "run/install/ArchiveFuncs.h"

#include <QString>

#include <memory>

struct archive;

namespace vz {

// Unpacks one ZIP or 7z archive below a folder with libarchive.
//
// Every entry name is checked before anything is written: names with a ".."
// part, absolute names and links whose target lies outside the folder are
// refused (reported, skipped, and the extraction counts as failed at its end),
// and nothing is written through a link that is already in the folder.
// A file entry is unpacked into a hidden temporary file beside its place and
// renamed over it only when complete, so an existing file is replaced whole
// (also a read-only one) or not at all. A damaged entry ends the extraction
// with ArchiveError; the complete entries before it stay in place.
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
