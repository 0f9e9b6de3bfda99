/*
 * Keeps one list of libarchive functions and turns it into a table of typed function pointers, so
 * that calling code needs no link-time reference to the library. The list is a macro that applies
 * another macro, X, to each name. ArchiveLibrary applies it with a macro that declares a member,
 * and the list stays defined so that other code can apply it again, say to fill the members by
 * name. Callers get the table from libarchive() and call its members like functions. The two
 * libarchive headers supply the declarations from which the member types are taken.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace vz {

// The functions of libarchive the unpacking (and the support package) calls,
// without their archive_ prefix. libarchive is loaded at the first unpacking rather than with the
// program: it and the compression and XML libraries it brings would load
// before the window shows.
#define VZ_ARCHIVE_FUNCTIONS(X)                                                                                        \
    X(entry_atime)                                                                                                     \
    X(entry_atime_is_set)                                                                                              \
    X(entry_atime_nsec)                                                                                                \
    X(entry_copy_hardlink)                                                                                             \
    X(entry_copy_pathname)                                                                                             \
    X(entry_free)                                                                                                      \
    X(entry_new)                                                                                                       \
    X(entry_set_filetype)                                                                                              \
    X(entry_set_mtime)                                                                                                 \
    X(entry_set_pathname_utf8)                                                                                         \
    X(entry_set_perm)                                                                                                  \
    X(entry_filetype)                                                                                                  \
    X(entry_hardlink)                                                                                                  \
    X(entry_hardlink_utf8)                                                                                             \
    X(entry_mtime)                                                                                                     \
    X(entry_mtime_is_set)                                                                                              \
    X(entry_mtime_nsec)                                                                                                \
    X(entry_pathname)                                                                                                  \
    X(entry_pathname_utf8)                                                                                             \
    X(entry_perm)                                                                                                      \
    X(entry_set_size)                                                                                                  \
    X(entry_size)                                                                                                      \
    X(entry_size_is_set)                                                                                               \
    X(entry_symlink)                                                                                                   \
    X(entry_symlink_utf8)                                                                                              \
    X(error_string)                                                                                                    \
    X(read_data_block)                                                                                                 \
    X(read_free)                                                                                                       \
    X(read_new)                                                                                                        \
    X(read_next_header)                                                                                                \
    X(read_open_filename)                                                                                              \
    X(read_set_format_option)                                                                                          \
    X(read_support_format_7zip)                                                                                        \
    X(read_support_format_zip)                                                                                         \
    X(write_close)                                                                                                     \
    X(write_data)                                                                                                      \
    X(write_disk_new)                                                                                                  \
    X(write_disk_set_options)                                                                                          \
    X(write_finish_entry)                                                                                              \
    X(write_free)                                                                                                      \
    X(write_header)                                                                                                    \
    X(write_new)                                                                                                       \
    X(write_open_fd)                                                                                                   \
    X(write_set_format_zip)

// One pointer for each listed function, in the order of the list. All start as null, so a table
// made elsewhere cannot be called until it is filled; callers should use the one libarchive()
// returns. To call a further function, add its name without the prefix to the list, otherwise
// there is no member for it. A listed name is also a required one: a library that lacks it makes
// libarchive() raise ArchiveError for every caller, even those that never use that function.
struct ArchiveLibrary {
// For read_new this gives "decltype(&::archive_read_new) read_new = nullptr;". The operand of
// decltype is not evaluated, so only the type is taken from the header and the symbol itself is
// not referenced; a real reference would tie the program to the library at its start. A name the
// headers do not declare fails to compile here, which catches a misspelt entry in the list before
// any lookup at run time.
#define VZ_ARCHIVE_MEMBER(name) decltype(&::archive_##name) name = nullptr;
    // Expands to one declaration per name. The semicolon belongs to the member macro, so none
    // follows here. The member macro is undefined straight after, so its name does not leak into
    // the files that include this header, while the list itself stays usable.
    VZ_ARCHIVE_FUNCTIONS(VZ_ARCHIVE_MEMBER)
#undef VZ_ARCHIVE_MEMBER
};

// libarchive, opened on the first call. The library is opened once per
// process: when it is missing or lacks a function, this call and every later
// one raise ArchiveError without opening it again.
const ArchiveLibrary& libarchive();

} // namespace vz
