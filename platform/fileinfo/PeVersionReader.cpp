/*
 * Follows a PE image from its DOS header to the section table and resource directory, then down
 * the resource tree to the version block and its fixed part. Resource data is addressed by RVA, so
 * the image headers must be opened first: they supply the section list that turns an RVA into a
 * file offset. The tree walk and the block parser build on that mapping and pass around views of
 * the caller's bytes, which must therefore stay alive meanwhile. A failed step ends the walk with
 * an empty optional.
 */
#include "platform/fileinfo/PeVersionReader.h"

#include "platform/fileinfo/ByteReader.h"

#include <vector>

namespace vz {

namespace {

constexpr quint32 PeSignature = 0x00004550; // "PE\0\0"
constexpr quint16 Pe32Magic = 0x10B;
constexpr quint16 Pe32PlusMagic = 0x20B;
constexpr quint32 ResourceDirectoryIndex = 2;
constexpr quint32 RtVersion = 16;
constexpr quint32 SubdirectoryFlag = 0x80000000u;
constexpr quint32 FixedFileInfoSignature = 0xFEEF04BDu;
constexpr quint64 FixedFileInfoSize = 52;
constexpr quint64 SectionHeaderSize = 40;
constexpr quint64 ResourceDirectorySize = 16;
constexpr quint64 ResourceEntrySize = 8;
constexpr quint64 ResourceDataEntrySize = 16;

// One section's place in memory and in the file, reduced to what address translation needs.
struct Section {
    quint32 virtualAddress = 0;
    quint32 mappedSize = 0; // bytes of the section that come from the file
    quint32 rawOffset = 0;
};

// The headers of a PE image and the mapping of addresses to file offsets.
class PeImage {
public:
    static std::optional<PeImage> open(QByteArrayView image);

    std::optional<quint32> resourceDirectoryRva() const { return m_resourceRva; }
    // The bytes at [rva, rva + length), which must lie in one section's file data.
    std::optional<QByteArrayView> atRva(quint64 rva, quint64 length) const;

private:
    // Private, so that an instance comes from open(), which fills the section list before handing
    // it out.
    explicit PeImage(ByteReader reader)
        : m_reader(reader)
    {
    }

    ByteReader m_reader;
    std::vector<Section> m_sections;
    // Empty when the image has no resource directory; open() still succeeds then.
    std::optional<quint32> m_resourceRva;
};

std::optional<PeImage> PeImage::open(QByteArrayView image)
{
    PeImage pe {ByteReader(image)};
    const ByteReader& r = pe.m_reader;
    // The first two bytes read as a little-endian word, 0x5A4D. An image too short for the read
    // gives an empty optional, which also compares unequal.
    if (r.u16(0) != quint16('M' | ('Z' << 8))) {
        return std::nullopt;
    }
    const std::optional<quint32> peOffset = r.u32(0x3C);
    if (!peOffset || r.u32(*peOffset) != PeSignature) {
        return std::nullopt;
    }
    // Skips the 4-byte signature. The file header after it is 20 bytes long, and the optional
    // header follows directly.
    const quint64 fileHeader = quint64(*peOffset) + 4;
    const std::optional<quint16> sectionCount = r.u16(fileHeader + 2);
    const std::optional<quint16> optionalHeaderSize = r.u16(fileHeader + 16);
    if (!sectionCount || !optionalHeaderSize) {
        return std::nullopt;
    }
    const quint64 optionalHeader = fileHeader + 20;
    const std::optional<quint16> magic = r.u16(optionalHeader);
    if (!magic || (*magic != Pe32Magic && *magic != Pe32PlusMagic)) {
        return std::nullopt;
    }
    // PE32+ has 8-byte image base and stack and heap sizes but no BaseOfData field, which moves
    // the directory count 16 bytes further on.
    const quint64 directoryCountOffset = *magic == Pe32Magic ? 92 : 108;
    const quint64 directoriesOffset = directoryCountOffset + 4;
    const std::optional<quint32> directoryCount = r.u32(optionalHeader + directoryCountOffset);
    if (!directoryCount) {
        return std::nullopt;
    }
    const quint64 resourceEntry = directoriesOffset + quint64 {8} * ResourceDirectoryIndex;
    // The entry must be both counted and inside the declared optional header. For PE32 it starts
    // at 96 + 16 = 112, so the header needs at least 120 bytes; for PE32+ it starts at 128 and
    // needs 136.
    if (*directoryCount > ResourceDirectoryIndex && resourceEntry + 8 <= *optionalHeaderSize) {
        const std::optional<quint32> rva = r.u32(optionalHeader + resourceEntry);
        const std::optional<quint32> size = r.u32(optionalHeader + resourceEntry + 4);
        if (rva && size && *rva != 0 && *size != 0) {
            pe.m_resourceRva = *rva;
        }
    }

    // Located by the declared size of the optional header rather than by the magic, since that
    // size can vary.
    const quint64 sectionTable = optionalHeader + *optionalHeaderSize;
    // Covers the whole table at once; the dereferences in the loop below depend on it.
    if (!r.contains(sectionTable, SectionHeaderSize * *sectionCount)) {
        return std::nullopt;
    }
    pe.m_sections.reserve(*sectionCount);
    for (quint64 i = 0; i < *sectionCount; ++i) {
        const quint64 header = sectionTable + i * SectionHeaderSize;
        const quint32 virtualSize = *r.u32(header + 8);
        const quint32 rawSize = *r.u32(header + 16);
        // Virtual size 0x3000 with raw size 0x1400 gives 0x1400, as the rest has no bytes in the
        // file. Virtual size 0x1234 with the same raw size gives 0x1234, leaving out file padding.
        // A virtual size of 0 falls back to the raw size.
        pe.m_sections.push_back(Section {
            *r.u32(header + 12), virtualSize != 0 ? qMin(virtualSize, rawSize) : rawSize, *r.u32(header + 20)});
    }
    return pe;
}

std::optional<QByteArrayView> PeImage::atRva(quint64 rva, quint64 length) const
{
    for (const Section& section : m_sections) {
        if (rva < section.virtualAddress) {
            continue;
        }
        const quint64 inside = rva - section.virtualAddress;
        // Comparing length with what is left avoids a sum that could wrap. With a section at
        // 0x4000, mapped size 0x600 and raw offset 0x2400, 16 bytes at RVA 0x4010 are at file
        // offset 0x2410. A section that does not hold the whole range is passed over and the next
        // one is tried.
        if (inside < section.mappedSize && length <= section.mappedSize - inside) {
            return m_reader.bytes(quint64(section.rawOffset) + inside, length);
        }
    }
    return std::nullopt;
}

// One level of the resource tree.
class ResourceDirectory {
public:
    // The directory at offset (from the start of the resource tree).
    static std::optional<ResourceDirectory> at(const PeImage& pe, quint32 treeRva, quint32 offset)
    {
        // Added in 64 bits, so a large offset cannot wrap round to a low address.
        const quint64 rva = quint64(treeRva) + offset;
        const std::optional<QByteArrayView> header = pe.atRva(rva, ResourceDirectorySize);
        if (!header) {
            return std::nullopt;
        }
        const ByteReader h(*header);
        const quint32 named = *h.u16(12);
        const quint32 ids = *h.u16(14);
        // Two 16-bit counts give at most 131070 entries, so the size does not overflow. Fetching
        // them all here is what lets entry() read without checks.
        const std::optional<QByteArrayView> entries
            = pe.atRva(rva + ResourceDirectorySize, ResourceEntrySize * (named + ids));
        if (!entries) {
            return std::nullopt;
        }
        return ResourceDirectory(*entries, named, ids);
    }

    // The top bit of target tells a subdirectory from a data entry, and the other bits are an
    // offset from the start of the tree, not from this directory: 0x80000018 is a subdirectory at
    // 0x18.
    struct Entry {
        quint32 name;
        quint32 target;
        bool isDirectory() const { return (target & SubdirectoryFlag) != 0; }
        quint32 offset() const { return target & ~SubdirectoryFlag; }
    };

    // Takes a named entry if there is one, because named entries are stored ahead of those with
    // ids.
    std::optional<Entry> first() const { return m_named + m_ids > 0 ? std::optional(entry(0)) : std::nullopt; }

    std::optional<Entry> findId(quint32 id) const
    {
        // Starts after the named entries, whose name field refers to a string and must not be
        // compared with an id.
        for (quint32 i = m_named; i < m_named + m_ids; ++i) {
            if (entry(i).name == id) {
                return entry(i);
            }
        }
        return std::nullopt;
    }

private:
    ResourceDirectory(QByteArrayView entries, quint32 named, quint32 ids)
        : m_entries(entries)
        , m_named(named)
        , m_ids(ids)
    {
    }

    // The index must be below m_named + m_ids.
    Entry entry(quint32 index) const
    {
        return Entry {*m_entries.u32(index * ResourceEntrySize), *m_entries.u32(index * ResourceEntrySize + 4)};
    }

    ByteReader m_entries;
    quint32 m_named;
    quint32 m_ids;
};

// type -> first name -> first language -> data. The depth is fixed, so a tree
// whose entries point back at themselves ends at a directory where data was due.
std::optional<QByteArrayView> versionResource(const PeImage& pe)
{
    const std::optional<quint32> treeRva = pe.resourceDirectoryRva();
    if (!treeRva) {
        return std::nullopt;
    }
    const std::optional<ResourceDirectory> types = ResourceDirectory::at(pe, *treeRva, 0);
    const auto type = types ? types->findId(RtVersion) : std::nullopt;
    if (!type || !type->isDirectory()) {
        return std::nullopt;
    }
    const std::optional<ResourceDirectory> names = ResourceDirectory::at(pe, *treeRva, type->offset());
    const auto name = names ? names->first() : std::nullopt;
    if (!name || !name->isDirectory()) {
        return std::nullopt;
    }
    const std::optional<ResourceDirectory> languages = ResourceDirectory::at(pe, *treeRva, name->offset());
    const auto language = languages ? languages->first() : std::nullopt;
    // The test is reversed at this level: the third directory must lead to data, where the two
    // above must lead to directories.
    if (!language || language->isDirectory()) {
        return std::nullopt;
    }
    const std::optional<QByteArrayView> dataEntry
        = pe.atRva(quint64(*treeRva) + language->offset(), ResourceDataEntrySize);
    if (!dataEntry) {
        return std::nullopt;
    }
    const ByteReader d(*dataEntry);
    // The data entry itself is found by an offset in the tree, but its first field is already an
    // RVA, so the tree's address is not added again. The second field is the length.
    return pe.atRva(*d.u32(0), *d.u32(4));
}

// VS_VERSIONINFO: wLength, wValueLength, wType, the key "VS_VERSION_INFO",
// padding to 32 bits, then VS_FIXEDFILEINFO.
std::optional<FileVersionWords> fixedFileVersion(QByteArrayView block)
{
    static constexpr char16_t Key[] = u"VS_VERSION_INFO";
    constexpr quint64 keyOffset = 6;
    constexpr quint64 keyBytes = sizeof(Key); // with the terminating zero
    // The key takes 15 * 2 = 30 bytes, so it ends at 36, already a multiple of 4, and the value
    // starts there.
    constexpr quint64 valueOffset = (keyOffset + keyBytes + 3) & ~quint64(3);

    const ByteReader r(block);
    const std::optional<quint16> length = r.u16(0);
    const std::optional<quint16> valueLength = r.u16(2);
    // The block must state at least 36 + 52 = 88 bytes and not more than are present. The key and
    // value reads below stay within that, so the final dereferences hold.
    if (!length || !valueLength || *length > r.size() || *valueLength < FixedFileInfoSize
        || valueOffset + FixedFileInfoSize > *length) {
        return std::nullopt;
    }
    // Runs over 15 units, the terminating zero included, so a longer key that merely begins the
    // same way is refused.
    for (quint64 i = 0; i < keyBytes / 2; ++i) {
        if (r.u16(keyOffset + 2 * i) != quint16(Key[i])) {
            return std::nullopt;
        }
    }
    if (r.u32(valueOffset) != FixedFileInfoSignature) {
        return std::nullopt;
    }
    // The two version words follow the signature and the structure version, 4 bytes each, and are
    // already packed as FileVersionWords expects.
    return FileVersionWords {*r.u32(valueOffset + 8), *r.u32(valueOffset + 12)};
}

} // namespace

std::optional<FileVersionWords> readPeFileVersion(QByteArrayView image)
{
    const std::optional<PeImage> pe = PeImage::open(image);
    if (!pe) {
        return std::nullopt;
    }
    const std::optional<QByteArrayView> block = versionResource(*pe);
    return block ? fixedFileVersion(*block) : std::nullopt;
}

} // namespace vz
