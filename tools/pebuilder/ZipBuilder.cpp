/*
 * Streams the entries one after another through libarchive's ZIP writer, whose output callback
 * appends to a byte array instead of a file.
 */
#include "pebuilder/ZipBuilder.h"

#include <archive.h>
#include <archive_entry.h>

namespace vz::zip {

QByteArray buildZip(const QList<QPair<QString, QByteArray>>& entries)
{
    QByteArray zip;
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_open(
        writer, &zip, nullptr,
        [](archive*, void* target, const void* buffer, size_t length) -> la_ssize_t {
            // Returning the full length tells libarchive that the whole block was taken.
            static_cast<QByteArray*>(target)->append(static_cast<const char*>(buffer), qsizetype(length));
            return la_ssize_t(length);
        },
        nullptr);
    for (const auto& [name, content] : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // Set before the header is written, since the header describes the data that follows.
        archive_entry_set_size(entry, content.size());
        archive_write_header(writer, entry);
        archive_write_data(writer, content.constData(), size_t(content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the ZIP's central directory into `zip`, so it must come before the return.
    archive_write_close(writer);
    archive_write_free(writer);
    return zip;
}

} // namespace vz::zip
