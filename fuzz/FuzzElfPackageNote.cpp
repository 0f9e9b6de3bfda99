#include "FuzzSupport.h"

#include "platform/fileinfo/ElfPackageNoteReader.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)vz::readElfPackageVersion(vz::fuzz::view(data, size));
    // The version text of a note is read by a parser of its own; a short input
    // is taken as such a text too.
    if (size <= 64) {
        (void)vz::parsePackageVersion(QString::fromUtf8(vz::fuzz::view(data, size)));
    }
    return 0;
}
