/*
 * Builds a note record: three 32-bit words, the owner name and a JSON text padded to four bytes.
 */
#include "pebuilder/PackageNote.h"

namespace vz::elf {

QByteArray packageNote(const QByteArray& version)
{
    QByteArray json = "{\"type\":\"demo\",\"name\":\"vazazezaduz\",\"version\":\"" + version + "\"}";
    json.append('\0');
    while (json.size() % 4 != 0) {
        json.append('\0');
    }
    QByteArray note;
    const auto word = [&note](quint32 value) { note.append(reinterpret_cast<const char*>(&value), 4); };
    word(4);
    // The size counts the NUL padding, so it must follow the loop.
    word(quint32(json.size()));
    word(0xcafe1a7eU);
    note.append("FDO\0", 4);
    note.append(json);
    return note;
}

} // namespace vz::elf
