/*
 * Walks an ELF image from the file header to the section table, from there to the note sections,
 * and from a matching note to the JSON text whose version string is parsed into two words. The
 * section table is bounds-checked as a whole first, and the later unchecked reads of its fields
 * rest on that check. Candidate sections are sorted by offset to drop overlaps, then put back in
 * header order before a note is read. No state is kept between calls, and failure shows as an
 * empty optional.
 */
#include "platform/fileinfo/ElfPackageNoteReader.h"

#include "platform/fileinfo/ByteReader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace vz {

namespace {

constexpr quint32 ShtNote = 7;
constexpr quint32 PackageNoteType = 0xcafe1a7e;

// Byte offsets that differ between the two ELF classes, so that one code path can serve both.
struct ElfLayout {
    bool is64;
    quint64 shoffAt, shentsizeAt, shnumAt; // file header fields
    quint64 sectionHeaderSize; // minimum e_shentsize
    quint64 typeAt, offsetAt, sizeAt, alignAt; // section header fields
};

// A note section by its header.
struct NoteSection {
    quint64 index;
    quint64 offset, size;
    quint64 alignment;
};

// More than any real file has; beyond this, headers are not looked at.
constexpr std::size_t MaxNoteSections = 0xFFFF;

constexpr ElfLayout Elf32 {false, 0x20, 0x2E, 0x30, 40, 4, 16, 20, 32};
constexpr ElfLayout Elf64 {true, 0x28, 0x3A, 0x3C, 64, 4, 24, 32, 48};

// Reads a field that is 4 bytes wide in ELF32 and 8 in ELF64, widened to 64 bits. The section type
// is 4 bytes in both classes and is read with u32 directly.
std::optional<quint64> word(const ByteReader& r, const ElfLayout& layout, quint64 offset)
{
    if (layout.is64) {
        return r.u64(offset);
    }
    const std::optional<quint32> value = r.u32(offset);
    return value ? std::optional<quint64>(*value) : std::nullopt;
}

// Rounds up to a multiple of alignment, which must not be 0: with 4, 13 becomes 16 and 12 stays
// 12.
quint64 alignUp(quint64 value, quint64 alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// The JSON descriptor of the package note in one note section, if it is there.
std::optional<QByteArrayView> packageNote(const ByteReader& notes, ByteReader::Endian endian, quint64 alignment)
{
    quint64 pos = 0;
    while (notes.contains(pos, 12)) {
        const ByteReader header(*notes.bytes(pos, 12), endian);
        const quint64 nameSize = *header.u32(0);
        const quint64 descSize = *header.u32(4);
        const quint32 type = *header.u32(8);
        const quint64 nameAt = pos + 12;
        // Padding is counted from the start of the section. With a 4-byte name at pos 0 the name
        // ends at 16, which is the descriptor's start for alignment 4 and 8 alike. The sizes are
        // 32-bit values held in 64 bits, so these sums do not wrap.
        const quint64 descAt = alignUp(nameAt + nameSize, alignment);
        // The name ends at or before descAt, so this one check also covers the unchecked read of
        // the name below.
        if (!notes.contains(descAt, descSize)) {
            return std::nullopt;
        }
        const QByteArrayView name = *notes.bytes(nameAt, nameSize);
        // The owner matches with or without its terminating zero counted in the name size. The
        // explicit length 4 is needed to keep that zero in the view.
        if (type == PackageNoteType && (name == QByteArrayView("FDO\0", 4) || name == QByteArrayView("FDO"))) {
            return notes.bytes(descAt, descSize);
        }
        // Moves on by at least the 12 header bytes, so the loop ends even when both sizes are 0.
        pos = alignUp(descAt + descSize, alignment);
    }
    return std::nullopt;
}

std::optional<FileVersionWords> versionFromJson(QByteArrayView descriptor)
{
    // Zero bytes that pad the descriptor are not part of the JSON text and are cut off before
    // parsing.
    while (!descriptor.isEmpty() && descriptor.back() == '\0') {
        descriptor.chop(1);
    }
    const QJsonDocument json = QJsonDocument::fromJson(descriptor.toByteArray());
    // Text that does not parse gives an empty object, so a syntax error and a missing version both
    // end in the isString test.
    const QJsonValue version = json.object().value(QLatin1String("version"));
    return version.isString() ? parsePackageVersion(version.toString()) : std::nullopt;
}

} // namespace

std::optional<FileVersionWords> parsePackageVersion(const QString& text)
{
    quint32 parts[4] = {};
    qsizetype pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (pos >= text.size() || text[pos] < QLatin1Char('0') || text[pos] > QLatin1Char('9')) {
            // Only the first part is required. "1.x" stops here at part 1 and gives 1.0.0.0.
            if (part == 0) {
                return std::nullopt;
            }
            break;
        }
        quint32 value = 0;
        for (; pos < text.size() && text[pos] >= QLatin1Char('0') && text[pos] <= QLatin1Char('9'); ++pos) {
            value = value * 10 + quint32(text[pos].unicode() - u'0');
            // Checked after each digit, so value is at most 65535 before the next multiplication
            // and a long run of digits cannot overflow it.
            if (value > 0xFFFF) {
                return std::nullopt;
            }
        }
        parts[part] = value;
        if (pos + 1 < text.size() && text[pos] == QLatin1Char('.')) {
            ++pos;
        } else {
            break;
        }
    }
    // Two 16-bit parts share a word: "1.2.3" gives ms 0x00010002 and ls 0x00030000.
    return FileVersionWords {(parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]};
}

std::optional<FileVersionWords> readElfPackageVersion(QByteArrayView image)
{
    const ByteReader ident(image);
    if (!image.startsWith(QByteArrayView("\177ELF")) || !ident.contains(0, 16)) {
        return std::nullopt;
    }
    const char elfClass = image[4];
    const char elfData = image[5];
    if ((elfClass != 1 && elfClass != 2) || (elfData != 1 && elfData != 2)) {
        return std::nullopt;
    }
    const ElfLayout& layout = elfClass == 2 ? Elf64 : Elf32;
    const auto endian = elfData == 1 ? ByteReader::Endian::Little : ByteReader::Endian::Big;
    const ByteReader r(image, endian);

    const std::optional<quint64> shoff = word(r, layout, layout.shoffAt);
    const std::optional<quint16> shentsize = r.u16(layout.shentsizeAt);
    const std::optional<quint16> shnum = r.u16(layout.shnumAt);
    // An entry size below the layout's minimum would let field reads run past an entry; larger
    // entries are accepted and used as the stride.
    if (!shoff || !shentsize || !shnum || *shoff == 0 || *shentsize < layout.sectionHeaderSize) {
        return std::nullopt;
    }
    quint64 count = *shnum;
    if (count == 0) {
        // More sections than fit in e_shnum: the count is in the first header's sh_size.
        const std::optional<quint64> extended = word(r, layout, *shoff + layout.sizeAt);
        if (!extended) {
            return std::nullopt;
        }
        count = *extended;
    }
    // The division comes first so that the product cannot overflow: once count passes, count *
    // shentsize is at most the image size. The entry size is not 0 here, as it was checked against
    // the minimum.
    if (count > r.size() / *shentsize || !r.contains(*shoff, count * *shentsize)) {
        return std::nullopt;
    }
    // Real files have a few note sections side by side. Sections whose bytes
    // overlap ones already taken are left out, so that no byte of the file is
    // walked twice however many headers point at it.
    std::vector<NoteSection> notes;
    for (quint64 i = 0; i < count && notes.size() < MaxNoteSections; ++i) {
        const quint64 header = *shoff + i * *shentsize;
        if (r.u32(header + layout.typeAt) != ShtNote) {
            continue;
        }
        // Dereferenced without a test because the whole table lies inside the image and each entry
        // holds at least the layout's fields.
        const quint64 offset = *word(r, layout, header + layout.offsetAt);
        const quint64 size = *word(r, layout, header + layout.sizeAt);
        if (size > 0 && r.contains(offset, size)) {
            // Only a stated alignment of 8 selects 8-byte padding. Other values, 0 included,
            // become 4, which also keeps alignUp from dividing by 0.
            notes.push_back({i, offset, size, *word(r, layout, header + layout.alignAt) == 8u ? 8u : 4u});
        }
    }
    // Equal offsets are ordered by header index, so of two sections starting at the same byte the
    // earlier header is kept.
    std::sort(notes.begin(), notes.end(), [](const NoteSection& a, const NoteSection& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.index < b.index;
    });
    std::size_t kept = 0;
    quint64 walkedEnd = 0;
    for (const NoteSection& note : notes) {
        // Sections at 100..150, 120..130 and 150..170 (end excluded) keep the first and third: 120
        // lies before walkedEnd 150, while 150 just touches it. Writing back in place works
        // because kept never passes the element being read.
        if (note.offset >= walkedEnd) {
            notes[kept++] = note;
            walkedEnd = note.offset + note.size;
        }
    }
    notes.resize(kept);
    // Of what is left, the first in header order with the note counts.
    std::sort(notes.begin(), notes.end(), [](const NoteSection& a, const NoteSection& b) { return a.index < b.index; });
    for (const NoteSection& note : notes) {
        const std::optional<QByteArrayView> descriptor
            = packageNote(ByteReader(*r.bytes(note.offset, note.size)), endian, note.alignment);
        if (descriptor) {
            // The first matching note decides. If its JSON has no usable version, the remaining
            // sections are not tried.
            return versionFromJson(*descriptor);
        }
    }
    return std::nullopt;
}

} // namespace vz
