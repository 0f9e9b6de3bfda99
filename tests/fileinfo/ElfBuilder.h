#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace vz::test {

// A minimal ELF file: header, a note section and the section name table.
struct ElfOptions {
    bool is64 = true;
    bool bigEndian = false;
    // Descriptor of the FDO package note; nothing: the file has no such note.
    std::optional<QByteArray> packageJson = QByteArrayLiteral(R"({"type":"deb","name":"vz","version":"1.2.3.4"})");
    bool buildIdNoteFirst = true; // a GNU build-id note in front of it in the same section
    quint32 noteAlignment = 4;
    quint32 noteType = 0xcafe1a7e;
    QByteArray noteOwner = QByteArrayLiteral("FDO");

    // Faults.
    std::optional<quint64> sectionHeaderOffset; // e_shoff
    std::optional<quint64> noteSectionSize; // sh_size of the note section
    std::optional<quint32> descriptorSize; // descsz of the package note
    bool extendedSectionCount = false; // e_shnum 0, the count in section 0's sh_size
    int noteSectionHeaders = 1; // headers of the note section, all over the same bytes
};

QByteArray buildElf(const ElfOptions& options);

} // namespace vz::test
