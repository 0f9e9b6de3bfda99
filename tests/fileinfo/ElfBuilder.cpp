/*
 * Builds a small ELF image in memory, in either word size and byte order, with optional faults in
 * chosen fields. The notes are assembled first in a writer of their own, because their size
 * determines the offsets in the file header. A second writer then emits the header, notes, section
 * names and section headers, in that order. The computed offsets hold only while the writes keep
 * that order and padding.
 */
#include "fileinfo/ElfBuilder.h"

namespace vz::test {

namespace {

class Writer {
public:
    explicit Writer(bool bigEndian)
        : m_big(bigEndian)
    {
    }

    qsizetype size() const { return m_bytes.size(); }
    const QByteArray& bytes() const { return m_bytes; }

    // Emits the low bytes of the value in the file's byte order and drops higher ones. For 0x0102
    // in two bytes, big endian writes 01 02 and little endian 02 01.
    void uint(quint64 v, int width)
    {
        for (int i = 0; i < width; ++i) {
            const int shift = m_big ? width - 1 - i : i;
            m_bytes.append(char(v >> (8 * shift)));
        }
    }
    void u16(quint64 v) { uint(v, 2); }
    void u32(quint64 v) { uint(v, 4); }
    void addr(bool wide, quint64 v) { uint(v, wide ? 8 : 4); }
    void raw(const QByteArray& b) { m_bytes.append(b); }
    // The outer remainder keeps an aligned size unchanged: at 36 bytes and n = 8 it adds 4, at 40
    // it adds none.
    void alignTo(qsizetype n) { m_bytes.append((n - m_bytes.size() % n) % n, '\0'); }

private:
    bool m_big;
    QByteArray m_bytes;
};

void note(Writer& w, const QByteArray& owner, quint32 type, const QByteArray& descriptor, quint32 alignment,
    std::optional<quint32> descriptorSize)
{
    const QByteArray name = owner + '\0';
    w.u32(quint32(name.size()));
    // An override changes just the stated length; the descriptor bytes written below stay the
    // same, which is how a false size is made.
    w.u32(descriptorSize.value_or(quint32(descriptor.size())));
    w.u32(type);
    w.raw(name);
    w.alignTo(alignment);
    w.raw(descriptor);
    w.alignTo(alignment);
}

} // namespace

QByteArray buildElf(const ElfOptions& o)
{
    const bool wide = o.is64;
    const int headerSize = wide ? 64 : 52;
    const int sectionHeaderSize = wide ? 64 : 40;

    // Section contents first, so the header can point at them.
    Writer notes(o.bigEndian);
    if (o.buildIdNoteFirst) {
        note(notes, QByteArrayLiteral("GNU"), 3, QByteArray(20, '\x5a'), o.noteAlignment, std::nullopt);
    }
    if (o.packageJson) {
        QByteArray descriptor = *o.packageJson + '\0';
        note(notes, o.noteOwner, o.noteType, descriptor, o.noteAlignment, o.descriptorSize);
    }
    const QByteArray names = QByteArrayLiteral("\0.note.package\0.shstrtab\0");
    // These are byte positions in the names above: the first name follows the leading null, and
    // the second starts at 1 + 13 + 1 = 15. Both change if the string does.
    constexpr quint32 noteName = 1;
    constexpr quint32 shstrtabName = 15;

    // Rounds up to a multiple of 8, matching alignTo(8) below: 64 stays 64, 52 becomes 56.
    const quint64 notesOffset = quint64(headerSize + 7) / 8 * 8;
    const quint64 namesOffset = notesOffset + quint64(notes.size());
    const quint64 sectionsOffset = (namesOffset + quint64(names.size()) + 7) / 8 * 8;
    const quint64 sectionCount = 2 + quint64(o.noteSectionHeaders);

    Writer w(o.bigEndian);
    w.raw(QByteArrayLiteral("\177ELF"));
    w.raw(QByteArray(1, char(wide ? 2 : 1)));
    w.raw(QByteArray(1, char(o.bigEndian ? 2 : 1)));
    w.raw(QByteArray(1, '\1')); // EV_CURRENT
    w.raw(QByteArray(9, '\0'));
    w.u16(2); // ET_EXEC
    w.u16(wide ? (o.bigEndian ? 22 : 62) : (o.bigEndian ? 20 : 3)); // s390x, x86-64, ppc, i386
    w.u32(1); // e_version
    w.addr(wide, 0); // e_entry
    w.addr(wide, 0); // e_phoff
    w.addr(wide, o.sectionHeaderOffset.value_or(sectionsOffset));
    w.u32(0); // e_flags
    w.u16(quint64(headerSize));
    w.u16(wide ? 56 : 32); // e_phentsize
    w.u16(0); // e_phnum
    w.u16(quint64(sectionHeaderSize));
    w.u16(o.extendedSectionCount ? 0 : sectionCount);
    w.u16(sectionCount - 1); // e_shstrndx

    w.alignTo(8);
    w.raw(notes.bytes());
    w.raw(names);
    w.alignTo(8);

    auto section = [&](quint32 name, quint32 type, quint64 offset, quint64 size, quint64 alignment) {
        w.u32(name);
        w.u32(type);
        w.addr(wide, type == 7 ? 2 : 0); // SHF_ALLOC for the note
        w.addr(wide, 0); // sh_addr
        w.addr(wide, offset);
        w.addr(wide, size);
        w.u32(0); // sh_link
        w.u32(0); // sh_info
        w.addr(wide, alignment);
        w.addr(wide, 0); // sh_entsize
    };
    // Section 0 is the empty entry that ELF requires; it carries the real count when the header
    // states 0.
    section(0, 0, 0, o.extendedSectionCount ? sectionCount : 0, 0);
    for (int i = 0; i < o.noteSectionHeaders; ++i) {
        section(noteName, 7, notesOffset, o.noteSectionSize.value_or(quint64(notes.size())), o.noteAlignment);
    }
    section(shstrtabName, 3, namesOffset, quint64(names.size()), 1);
    return w.bytes();
}

} // namespace vz::test
