#pragma once

#include "platform/fileinfo/FileVersionWords.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vz {

// The version of an ELF file's package metadata note (owner "FDO", type
// 0xcafe1a7e, a JSON object; the linker puts it in ".note.package"), found
// through the section headers among all note sections (of note sections that
// overlap, only the one at the lowest offset is read). ELF32 and ELF64, either
// byte order. Nothing when the file is not ELF, has no such note, the note's
// JSON has no usable "version", or anything on the way is out of bounds.
// Pure: reads only inside image.
std::optional<FileVersionWords> readElfPackageVersion(QByteArrayView image);

// "a.b.c.d": up to four dot-separated decimal numbers (0..65535) from the start
// of the text, missing parts 0; reading stops at the first character that does
// not continue that pattern ("1.2.3-4" -> 1.2.3.0). Nothing when the text does
// not begin with a digit or a number is above 65535.
std::optional<FileVersionWords> parsePackageVersion(const QString& text);

} // namespace vz
