/*
 * Tests giving resident file pages back to the kernel, first the choice and then the effect. The
 * choice is checked on a made-up smaps text passed to releasable. The effect is checked on a real
 * file mapped twice, once only read and once written, with residentKbAt measuring both mappings
 * before and after a release. Pages must be touched before they are measured, and measured again
 * before they are read back, since reading brings them in again.
 */
#include "platform/StartupPageRelease.h"
#include "common/QStringPrinter.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

namespace vz {
namespace {

using Range = StartupPageRelease::Range;

TEST(StartupPageRelease, ChoosesOnlyReadOnlyFilePagesNobodyWrote)
{
    // Entries that must drop out: the second mapping is read-only but has 4 kB anonymous, so it
    // was written to; the rw ones are writable; cold.so has nothing resident; the r--s ones are
    // shared; replaced.so is deleted; and one has no file behind it. The path with a blank and
    // "(not a flag)" must stay, because only the deleted mark counts.
    const QByteArray smaps = "00400000-00452000 r-xp 00000000 08:01 100 /usr/bin/program\n"
                             "Rss:                 120 kB\n"
                             "Anonymous:             0 kB\n"
                             "VmFlags: rd ex mr mw me dw\n"
                             "00652000-00653000 r--p 00052000 08:01 100 /usr/bin/program\n"
                             "Rss:                   4 kB\n"
                             "Anonymous:             4 kB\n"
                             "00653000-00654000 rw-p 00053000 08:01 100 /usr/bin/program\n"
                             "Rss:                   4 kB\n"
                             "Anonymous:             4 kB\n"
                             "01000000-02000000 rw-p 00000000 00:00 0 [heap]\n"
                             "Rss:                 900 kB\n"
                             "Anonymous:           900 kB\n"
                             "7f0000000000-7f0000010000 r--p 00000000 08:01 200 /usr/lib/a b.so (not a flag)\n"
                             "Rss:                  64 kB\n"
                             "Anonymous:             0 kB\n"
                             "7f0000010000-7f0000020000 r--p 00000000 08:01 201 /usr/lib/cold.so\n"
                             "Rss:                   0 kB\n"
                             "Anonymous:             0 kB\n"
                             "7f0000020000-7f0000030000 rw-s 00000000 00:05 300 /dev/dri/card0\n"
                             "Rss:                  64 kB\n"
                             "Anonymous:             0 kB\n"
                             "7f0000030000-7f0000040000 r--s 00000000 00:01 301 /dev/shm/x\n"
                             "Rss:                  64 kB\n"
                             "Anonymous:             0 kB\n"
                             "7f0000040000-7f0000050000 r--s 00000000 00:01 302 /memfd:wayland (deleted)\n"
                             "Rss:                  64 kB\n"
                             "7f0000050000-7f0000060000 r--p 00000000 08:01 303 /tmp/replaced.so (deleted)\n"
                             "Rss:                  64 kB\n"
                             "7f0000060000-7f0000070000 r--p 00000000 00:00 0\n"
                             "Rss:                  64 kB\n"
                             "Anonymous:            64 kB\n"
                             "7f0000070000-7f0000080000 r--p 00000000 08:01 304 /usr/lib/last.so\n"
                             "Rss:                   8 kB";
    // The third value is the Rss figure, not the width: the first range spans 328 kB but has 120
    // resident. The last mapping counts although the text ends without a newline and without an
    // Anonymous line.
    const std::vector<Range> expected {
        {0x400000, 0x452000, 120}, {0x7f0000000000, 0x7f0000010000, 64}, {0x7f0000070000, 0x7f0000080000, 8}};
    EXPECT_EQ(StartupPageRelease::releasable(smaps), expected);
    EXPECT_TRUE(StartupPageRelease::releasable("").empty());
    // The last mapping here ends below its start and must be refused in spite of its resident 4
    // kB.
    EXPECT_TRUE(StartupPageRelease::releasable("garbage\n-\n: -\nffff-0000 r--p 0 0 0 /x\nRss: 4 kB\n").empty());
}

// The resident kilobytes of the mapping that starts at `start`, from /proc/self/smaps.
qint64 residentKbAt(const void* start)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("no /proc/self/smaps");
    }
    // smaps writes addresses in lower-case hex, as number() does. The dash ends the match, so a
    // longer address with the same beginning is not taken.
    const QByteArray prefix = QByteArray::number(reinterpret_cast<quintptr>(start), 16) + '-';
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            inside = true;
        } else if (inside && line.startsWith("Rss:")) {
            // "Rss:   64 kB" is cut to "64 kB" and split at the blank, which gives 64.
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    // Throws instead of returning 0, since 0 would pass the checks that expect few resident pages.
    throw std::runtime_error("the mapping is not in /proc/self/smaps");
}

// A file of our own mapped twice: read-only pages go back to the kernel and
// read back the same; the pages written in a private copy stay as written.
// (The kernel leaves pages alone that another process maps too: nobody else
// maps this file.)
TEST(StartupPageRelease, ReleasesReadPagesAndKeepsWrittenOnes)
{
    // Beside the test program: a memory file system's pages cannot be given back.
    QTemporaryDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/pages-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("library.so"));
    constexpr qsizetype Size = qsizetype {2} * 1024 * 1024;
    QByteArray content(Size, '\0');
    for (qsizetype i = 0; i < Size; ++i) {
        // The pattern repeats after 251 bytes, which does not divide 4096, so neighbouring pages
        // differ: page 0 starts with 0, page 1 with 247. Zeroed or swapped pages would show.
        content[i] = static_cast<char>((i * 7919) % 251);
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), Size);
        // flush hands Qt's buffer to the kernel and fsync then puts it on disk; clean pages can be
        // dropped without being written first.
        ASSERT_TRUE(file.flush());
        ASSERT_EQ(::fsync(file.handle()), 0);
    }
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    void* const readOnly = ::mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    // A private writable mapping: the first write to a page gives this process its own copy and
    // leaves the file as it was.
    void* const written = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd.get(), 0);
    ASSERT_NE(readOnly, MAP_FAILED);
    ASSERT_NE(written, MAP_FAILED);
    const auto* bytes = static_cast<const char*>(readOnly);
    auto* copy = static_cast<char*>(written);
    long sum = 0;
    // One access per 4096-byte page is enough to bring it in. The sum is checked afterwards, so
    // the reads have a use and cannot be optimised away.
    for (qsizetype i = 0; i < Size; i += 4096) {
        sum += bytes[i];
        copy[i] = 'w';
    }
    EXPECT_NE(sum, 0);
    // All 2,048 kB must be resident first, or the drop measured below would prove nothing.
    ASSERT_GE(residentKbAt(readOnly), Size / 1024);

    // A lower bound only, because other mappings of the test program may be released as well.
    EXPECT_GE(StartupPageRelease::releaseNow(), Size / 1024);

    EXPECT_LT(residentKbAt(readOnly), Size / 1024 / 4) << "the read pages were kept";
    // Has to follow the measurement above: comparing the bytes faults the pages back in from the
    // file.
    EXPECT_EQ(QByteArray(bytes, Size), content);
    EXPECT_GE(residentKbAt(written), Size / 1024);
    for (qsizetype i = 0; i < Size; ++i) {
        // Had the private copies been dropped, each page would start with the file's byte again
        // instead of 'w'.
        ASSERT_EQ(copy[i], i % 4096 == 0 ? 'w' : content[i]) << i;
    }

    // Once more from a thread of its own, done when its owner goes.
    for (qsizetype i = 0; i < Size; i += 4096) {
        sum += bytes[i];
    }
    ASSERT_GE(residentKbAt(readOnly), Size / 1024);
    {
        // The block ends the object's life before the measurement, which would otherwise race with
        // the thread. The second call checks that asking twice does no harm.
        StartupPageRelease release;
        release.releaseInBackground();
        release.releaseInBackground();
    }
    EXPECT_LT(residentKbAt(readOnly), Size / 1024 / 4);
    ::munmap(readOnly, Size);
    ::munmap(written, Size);
}

} // namespace
} // namespace vz
