// Reading time of two inputs made to be slow: an INI text with 100,000 keys
// in one section and a 1 MiB ELF file whose thousands of note section
// headers all point at the same half mebibyte of notes. Each is read five
// times (once when that takes over a second); the best time counts. The goal
// is below 100 ms each.
//
// Usage: bench_readers [keys] [KiB]   (default 100000 1024)

#include "config/IniFile.h"
#include "platform/fileinfo/ElfPackageNoteReader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr int Rounds = 5;

double bestMilliseconds(const std::function<bool()>& work, bool& correct)
{
    double best = -1;
    correct = true;
    for (int i = 0; i < Rounds && (best < 0 || best < 1000); ++i) {
        QElapsedTimer timer;
        timer.start();
        correct = work() && correct;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// "[Modul]" and then short keys "k<n>=<n>", every tenth one repeated in
// capitals with another value: 100,000 keys make about 1.5 MB.
QString iniText(int keys)
{
    QString text = QStringLiteral("[Modul]\r\n");
    text.reserve(qsizetype(keys) * 16);
    for (int i = 0; i < keys; ++i) {
        text += QStringLiteral("k%1=%1\r\n").arg(i);
        if (i % 10 == 0) {
            text += QStringLiteral("K%1=x\r\n").arg(i);
        }
    }
    return text;
}

class LittleEndian {
public:
    explicit LittleEndian(QByteArray& bytes)
        : m_bytes(bytes)
    {
    }
    void put(qsizetype at, quint64 value, int width)
    {
        for (int i = 0; i < width; ++i) {
            m_bytes[at + i] = char(value >> (8 * i));
        }
    }

private:
    QByteArray& m_bytes;
};

// ELF64: the header, then half the file of empty notes (owner "", type 0),
// then one real package note in a section of its own, then section headers
// filling the rest: all but the last of them a note section over the whole
// half of empty notes.
QByteArray craftedElf(qsizetype size)
{
    constexpr qsizetype HeaderSize = 64;
    constexpr qsizetype SectionHeaderSize = 64;
    const QByteArray descriptor = QByteArrayLiteral(R"({"type":"deb","version":"1.2.3.4"})") + '\0';
    const QByteArray packageNote = [&] {
        QByteArray note(12, '\0');
        LittleEndian(note).put(0, 4, 4);
        LittleEndian(note).put(4, quint64(descriptor.size()), 4);
        LittleEndian(note).put(8, 0xcafe1a7e, 4);
        note += QByteArrayLiteral("FDO\0");
        note += descriptor;
        note.append((4 - note.size() % 4) % 4, '\0');
        return note;
    }();

    const qsizetype emptyNotesSize = size / 2 / 12 * 12;
    const qsizetype emptyNotesAt = HeaderSize;
    const qsizetype packageNoteAt = emptyNotesAt + emptyNotesSize;
    const qsizetype headersAt = (packageNoteAt + packageNote.size() + 7) / 8 * 8;
    const qsizetype headerCount = std::min<qsizetype>((size - headersAt) / SectionHeaderSize, 0xFFFF);

    QByteArray image(headersAt + headerCount * SectionHeaderSize, '\0');
    LittleEndian w(image);
    std::memcpy(image.data(), "\177ELF", 4);
    image[4] = 2; // ELFCLASS64
    image[5] = 1; // little-endian
    image[6] = 1;
    w.put(0x10, 2, 2); // ET_EXEC
    w.put(0x12, 62, 2); // x86-64
    w.put(0x14, 1, 4);
    w.put(0x28, quint64(headersAt), 8);
    w.put(0x34, HeaderSize, 2);
    w.put(0x3A, SectionHeaderSize, 2);
    w.put(0x3C, quint64(headerCount), 2);
    std::memcpy(image.data() + packageNoteAt, packageNote.constData(), std::size_t(packageNote.size()));
    for (qsizetype i = 1; i < headerCount; ++i) {
        const qsizetype at = headersAt + i * SectionHeaderSize;
        const bool last = i == headerCount - 1;
        w.put(at + 4, 7, 4); // SHT_NOTE
        w.put(at + 24, quint64(last ? packageNoteAt : emptyNotesAt), 8);
        w.put(at + 32, quint64(last ? packageNote.size() : emptyNotesSize), 8);
        w.put(at + 48, 4, 8);
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const int keys = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    const qsizetype kibibytes = argc > 2 ? std::max(4, QString::fromLocal8Bit(argv[2]).toInt()) : 1024;

    const QString text = iniText(keys);
    const QString lastKey = QStringLiteral("K%1").arg(keys - 1);
    bool iniCorrect = false;
    const double iniMs = bestMilliseconds(
        [&] {
            const vz::TIniFile ini = vz::TIniFile::fromText(text);
            return ini.readString(QStringLiteral("MODUL"), QStringLiteral("K0")) == QStringLiteral("0")
                && ini.readString(QStringLiteral("modul"), lastKey) == QString::number(keys - 1);
        },
        iniCorrect);
    std::printf("INI, %d keys in one section (%lld characters): %10.1f ms%s\n", keys,
        static_cast<long long>(text.size()), iniMs, iniCorrect ? "" : "  WRONG RESULT");

    const QByteArray image = craftedElf(kibibytes * 1024);
    bool elfCorrect = false;
    const double elfMs = bestMilliseconds(
        [&] {
            const std::optional<vz::FileVersionWords> version = vz::readElfPackageVersion(image);
            return version && version->ms == 0x00010002 && version->ls == 0x00030004;
        },
        elfCorrect);
    std::printf("ELF, %lld bytes, overlapping note sections:     %10.1f ms%s\n", static_cast<long long>(image.size()),
        elfMs, elfCorrect ? "" : "  WRONG RESULT");
    return iniCorrect && elfCorrect ? 0 : 1;
}
