/*
 * Assembles a small Windows executable image as bytes, with a one-byte .text section and a
 * resource section shaped by PeOptions. buildPe builds the resource section first, because its
 * size goes into the headers, and then writes the file from front to back. Inside that section the
 * directory tree comes first, then the data entries, then the version blocks that buildVersionInfo
 * makes. Offsets and lengths not yet known are written as zero and patched through Writer once
 * their target has a position, so the order of the writes is the layout.
 */
#include "pebuilder/PeBuilder.h"

#include <QList>

namespace vz::pe {

namespace {

// The DOS header takes 0x40 bytes and the stub text 42 more, ending at 0x6A, so this leaves room
// for both.
constexpr quint32 HeadersOffset = 0x80;
// Also the space given to all headers, so .text starts at file offset 0x200 and .rsrc at 0x400.
constexpr quint32 FileAlignment = 0x200;
constexpr quint32 SectionAlignment = 0x1000;
constexpr quint32 TextRva = 0x1000;
constexpr quint32 RsrcRva = 0x2000;
// The same bit in the two fields of a directory entry: in the second field it marks a
// subdirectory, in the first a name string instead of a number. The remaining bits are an offset
// from the start of the section, not an RVA.
constexpr quint32 SubdirectoryFlag = 0x80000000u;
constexpr quint32 NameFlag = 0x80000000u;

// Little-endian writer with patching of earlier positions.
class Writer {
public:
    qsizetype size() const { return m_bytes.size(); }
    const QByteArray& bytes() const { return m_bytes; }

    void u8(quint8 v) { m_bytes.append(char(v)); }
    void u16(quint16 v)
    {
        u8(quint8(v));
        u8(quint8(v >> 8));
    }
    void u32(quint32 v)
    {
        u16(quint16(v));
        u16(quint16(v >> 16));
    }
    void u64(quint64 v)
    {
        u32(quint32(v));
        u32(quint32(v >> 32));
    }
    // For the fields that are 8 bytes in PE32+ and 4 in PE32; the narrow form keeps the low 32
    // bits.
    void word(bool wide, quint64 v)
    {
        if (wide) {
            u64(v);
        } else {
            u32(quint32(v));
        }
    }
    void raw(const QByteArray& b) { m_bytes.append(b); }
    void utf16z(const QString& s)
    {
        for (QChar c : s) {
            u16(c.unicode());
        }
        u16(0);
    }
    void zeros(qsizetype n) { m_bytes.append(n, '\0'); }
    // With n = 4 a size of 6 adds 2 bytes; at size 8 the outer remainder turns 4 into 0, so an
    // aligned size stays as it is.
    void alignTo(qsizetype n) { zeros((n - m_bytes.size() % n) % n); }
    // The offset must not lie before the current end, since this can only add bytes.
    void padTo(qsizetype offset) { zeros(offset - m_bytes.size()); }
    // Overwrites bytes already written, so `at` must lie inside the buffer; the size does not
    // change.
    void patch16(qsizetype at, quint16 v)
    {
        m_bytes[at] = char(v);
        m_bytes[at + 1] = char(v >> 8);
    }
    void patch32(qsizetype at, quint32 v)
    {
        patch16(at, quint16(v));
        patch16(at + 2, quint16(v >> 16));
    }

private:
    QByteArray m_bytes;
};

quint32 ms(VersionParts v)
{
    return quint32(v[0]) << 16 | v[1];
}

quint32 ls(VersionParts v)
{
    return quint32(v[2]) << 16 | v[3];
}

quint32 alignUp(quint32 value, quint32 alignment)
{
    // 0x201 aligned to 0x200 gives 0x400; 0x200 stays 0x200.
    return (value + alignment - 1) / alignment * alignment;
}

// A resource directory entry whose target is patched once known.
struct PendingEntry {
    quint32 name;
    // Position of the entry's second field, four bytes after its name field.
    qsizetype targetAt;
};

// Writes a directory header and its entries; returns where each entry's target goes.
QList<PendingEntry> writeDirectory(Writer& w, quint16 named, const QList<quint32>& names)
{
    w.u32(0); // Characteristics
    w.u32(0); // TimeDateStamp
    w.u16(4); // version 4.0
    w.u16(0);
    // Named entries come before numbered ones, so the first `named` items of the list must carry
    // NameFlag.
    w.u16(named);
    w.u16(quint16(names.size() - named));
    QList<PendingEntry> pending;
    for (quint32 name : names) {
        w.u32(name);
        pending.append({name, w.size()});
        w.u32(0);
    }
    return pending;
}

// The .rsrc section's bytes, laid out for the address RsrcRva.
QByteArray buildResourceSection(const PeOptions& o)
{
    Writer w;
    const bool other = o.withOtherResources;
    // Root: optionally a named type and RT_ICON, then RT_VERSION.
    QList<quint32> typeNames;
    qsizetype typeNameStringAt = -1;
    if (other) {
        // The flag alone holds the place of the name; the string's offset joins it after the
        // string is written.
        typeNames << NameFlag << 3;
    }
    if (o.withVersionResource) {
        typeNames << 16;
    }
    QList<PendingEntry> types = writeDirectory(w, other ? 1 : 0, typeNames);
    if (other) {
        typeNameStringAt = types[0].targetAt - 4;
    }

    // An empty directory stands in for the other types' subtrees.
    const quint32 emptyDirectory = quint32(w.size());
    // Both other types point at this one directory, which has a header and no entries.
    writeDirectory(w, 0, {});
    if (other) {
        w.patch32(types[0].targetAt, SubdirectoryFlag | emptyDirectory);
        w.patch32(types[1].targetAt, SubdirectoryFlag | emptyDirectory);
    }

    struct Leaf {
        qsizetype targetAt;
        // Kept per leaf so that each entry yields a different version, which shows which one a
        // reader picked.
        VersionParts version;
    };
    QList<Leaf> leaves;
    if (o.withVersionResource) {
        const PendingEntry& versionType = types.last();
        // With default options the root takes 24 bytes and the empty directory 16, so this is 40.
        const quint32 namesAt = quint32(w.size());
        // Offset 0 is the root itself. The names directory is still written, only nothing leads to
        // it.
        w.patch32(versionType.targetAt, SubdirectoryFlag | (o.versionTypeLoopsToRoot ? 0u : namesAt));
        const QList<PendingEntry> names = writeDirectory(w, 0, other ? QList<quint32> {1, 2} : QList<quint32> {1});
        for (int n = 0; n < names.size(); ++n) {
            const quint32 languagesAt = quint32(w.size());
            w.patch32(names[n].targetAt, SubdirectoryFlag | languagesAt);
            // With other resources the leaves come in the order first name with two languages,
            // then second name with one: fileVersion, secondLanguageVersion, secondNameVersion.
            const bool more = other && n == 0;
            const QList<PendingEntry> languages
                = writeDirectory(w, 0, more ? QList<quint32> {0x0409, 0x081A} : QList<quint32> {0x0409});
            for (int l = 0; l < languages.size(); ++l) {
                VersionParts version = n > 0 ? o.secondNameVersion : (l > 0 ? o.secondLanguageVersion : o.fileVersion);
                leaves.append({languages[l].targetAt, version});
            }
            if (n == 0 && o.languageLoopsToNameDirectory) {
                w.patch32(languages[0].targetAt, SubdirectoryFlag | namesAt);
                // The looping entry's leaf must go, or the data entry pass below would patch over
                // the loop.
                leaves.removeFirst();
            }
        }
    }
    if (other) {
        const quint32 stringAt = quint32(w.size());
        w.patch32(typeNameStringAt, NameFlag | stringAt);
        const QString name = QStringLiteral("MYDATA");
        // A resource name has its length in front and no terminator: 2 + 12 = 14 bytes, padded to
        // 16 to keep the data entries aligned.
        w.u16(quint16(name.size()));
        for (QChar c : name) {
            w.u16(c.unicode());
        }
        w.alignTo(4);
    }

    // Data entries, then the data.
    QList<qsizetype> dataEntries;
    for (const Leaf& leaf : leaves) {
        // No SubdirectoryFlag here: a clear high bit says that the target is a data entry.
        w.patch32(leaf.targetAt, quint32(w.size()));
        dataEntries.append(w.size());
        w.u32(0); // OffsetToData, patched below
        w.u32(0); // Size
        w.u32(0); // CodePage
        w.u32(0); // Reserved
    }
    for (int i = 0; i < leaves.size(); ++i) {
        w.alignTo(4);
        const QByteArray block = buildVersionInfo(o, leaves[i].version);
        const bool first = i == 0;
        // Unlike the offsets in the tree this is an RVA. With default options the tree and one
        // data entry take 104 bytes, so the block is at 0x2068. The overrides touch the first leaf
        // only and leave the block where it is.
        w.patch32(dataEntries[i], first && o.resourceDataRva ? *o.resourceDataRva : RsrcRva + quint32(w.size()));
        w.patch32(dataEntries[i] + 4, first && o.resourceDataSize ? *o.resourceDataSize : quint32(block.size()));
        w.raw(block);
    }
    return w.bytes();
}

} // namespace

QByteArray buildVersionInfo(const PeOptions& o, VersionParts fileVersion)
{
    Writer w;
    w.u16(0); // wLength, patched
    w.u16(o.fixedInfoLength);
    w.u16(0); // binary
    w.utf16z(o.versionKey);
    // Padding counts from the start of the block, which works in the section because each block is
    // placed on a multiple of 4.
    w.alignTo(4);
    if (o.fixedInfoLength != 0) {
        w.u32(o.fixedInfoSignature);
        w.u32(0x00010000); // dwStrucVersion
        w.u32(ms(fileVersion));
        w.u32(ls(fileVersion));
        w.u32(ms(o.productVersion));
        w.u32(ls(o.productVersion));
        w.u32(0x3F); // dwFileFlagsMask
        w.u32(0); // dwFileFlags
        w.u32(0x00040004); // VOS_NT_WINDOWS32
        w.u32(1); // VFT_APP
        w.u32(0); // dwFileSubtype
        w.u32(0); // dwFileDateMS
        w.u32(0); // dwFileDateLS
        // The fields above are 13 × 4 = 52 bytes and are written in full for any nonzero length; a
        // larger length adds zeros.
        w.zeros(qMax(0, int(o.fixedInfoLength) - 52));
    }
    // VarFileInfo \ Translation = 0x0409, 1200
    w.alignTo(4);
    const qsizetype varFileInfo = w.size();
    w.u16(0);
    w.u16(0);
    w.u16(1);
    w.utf16z(QStringLiteral("VarFileInfo"));
    w.alignTo(4);
    const qsizetype var = w.size();
    w.u16(0);
    w.u16(4);
    w.u16(0);
    w.utf16z(QStringLiteral("Translation"));
    w.alignTo(4);
    w.u16(0x0409);
    w.u16(1200);
    // Var, VarFileInfo and the whole block end at the same byte, so all three lengths are taken
    // here. With the defaults they are 36, 68 and 160.
    w.patch16(var, quint16(w.size() - var));
    w.patch16(varFileInfo, quint16(w.size() - varFileInfo));
    w.patch16(0, quint16(w.size()));
    return w.bytes();
}

QByteArray buildPe(const PeOptions& o)
{
    const QByteArray rsrc = buildResourceSection(o);
    const quint32 rsrcRawSize = alignUp(quint32(rsrc.size()), FileAlignment);
    const quint32 sizeOfImage = RsrcRva + alignUp(quint32(rsrc.size()), SectionAlignment);
    const bool wide = o.pe32Plus;
    // With 16 directories this is 240 for PE32+ and 224 for PE32; the assertion below checks it
    // against the bytes written.
    const quint16 optionalHeaderSize = quint16((wide ? 112 : 96) + 8 * o.numberOfRvaAndSizes);

    Writer w;
    // DOS header with a stub that only says what it is.
    w.u16(0x5A4D); // "MZ"
    w.padTo(0x3C);
    w.u32(o.peHeaderOffset);
    w.raw(QByteArrayLiteral("This program cannot be run in DOS mode.\r\n$"));
    w.padTo(HeadersOffset);

    // The explicit length keeps the two zero bytes, at which a plain string constructor would
    // stop.
    w.raw(QByteArray("PE\0\0", 4));
    w.u16(wide ? 0x8664 : 0x014C); // Machine
    w.u16(2); // NumberOfSections
    w.u32(0); // TimeDateStamp
    w.u32(0); // PointerToSymbolTable
    w.u32(0); // NumberOfSymbols
    w.u16(optionalHeaderSize);
    w.u16(wide ? 0x0022 : 0x0102); // executable, large address aware / 32-bit

    const qsizetype optionalHeader = w.size();
    // An override changes this number only; the fields that follow still take their widths from
    // pe32Plus.
    w.u16(o.optionalHeaderMagic != 0 ? o.optionalHeaderMagic : (wide ? 0x20B : 0x10B));
    w.u8(14); // linker version
    w.u8(0);
    w.u32(FileAlignment); // SizeOfCode
    w.u32(rsrcRawSize); // SizeOfInitializedData
    w.u32(0); // SizeOfUninitializedData
    w.u32(TextRva); // AddressOfEntryPoint
    w.u32(TextRva); // BaseOfCode
    // These 4 bytes and a 4-byte ImageBase equal the 8-byte ImageBase of PE32+, so both layouts
    // meet again at SectionAlignment.
    if (!wide) {
        w.u32(RsrcRva); // BaseOfData
    }
    w.word(wide, wide ? 0x140000000ULL : 0x400000); // ImageBase
    w.u32(SectionAlignment);
    w.u32(FileAlignment);
    w.u16(6); // OS version
    w.u16(0);
    w.u16(0); // image version
    w.u16(0);
    w.u16(6); // subsystem version
    w.u16(0);
    w.u32(0); // Win32VersionValue
    w.u32(sizeOfImage);
    w.u32(FileAlignment); // SizeOfHeaders
    w.u32(0); // CheckSum
    w.u16(2); // Windows GUI
    w.u16(0x8140); // DllCharacteristics
    w.word(wide, 0x100000); // stack reserve
    w.word(wide, 0x1000); // stack commit
    w.word(wide, 0x100000); // heap reserve
    w.word(wide, 0x1000); // heap commit
    w.u32(0); // LoaderFlags
    w.u32(o.numberOfRvaAndSizes);
    for (quint32 i = 0; i < o.numberOfRvaAndSizes; ++i) {
        // Index 2 is the resource directory. A count of 2 or less leaves it out, though the
        // section is still written.
        if (i == 2) {
            w.u32(o.resourceRva.value_or(RsrcRva));
            w.u32(quint32(rsrc.size()));
        } else {
            w.u64(0);
        }
    }
    Q_ASSERT(w.size() == optionalHeader + optionalHeaderSize);

    // The array of 9 makes the compiler insist on exactly 8 name bytes plus the literal's own
    // terminator, hence the written-out zeros.
    auto section = [&w](const char(&name)[9], quint32 virtualSize, quint32 rva, quint32 rawSize, quint32 rawOffset,
                       quint32 characteristics) {
        w.raw(QByteArray(name, 8));
        w.u32(virtualSize);
        w.u32(rva);
        w.u32(rawSize);
        w.u32(rawOffset);
        w.u32(0); // relocations
        w.u32(0); // line numbers
        w.u16(0);
        w.u16(0);
        w.u32(characteristics);
    };
    section(".text\0\0\0", 1, TextRva, FileAlignment, FileAlignment, 0x60000020);
    section(".rsrc\0\0\0", quint32(rsrc.size()), RsrcRva, rsrcRawSize, 2 * FileAlignment, 0x40000040);
    // With 16 directories the PE32+ headers end at 0x1D8, inside the 0x200 that SizeOfHeaders
    // declares.
    w.padTo(FileAlignment);

    w.u8(0xC3); // ret
    w.padTo(2 * FileAlignment);
    w.raw(rsrc);
    // Fills the file up to the raw size declared for .rsrc; the default image is 0x600 bytes.
    w.alignTo(FileAlignment);
    return w.bytes();
}

} // namespace vz::pe
