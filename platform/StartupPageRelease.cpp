/*
 * Reads this process's /proc/self/smaps, picks the mappings whose pages can be fetched again from
 * their file, and advises the kernel to page them out. The parser makes one pass: a header line
 * opens a mapping, the field lines below it fill in its figures, and the next header or the end of
 * the text closes and judges it. The same work runs on the caller's thread or on one background
 * thread, which the destructor waits for.
 */
#include "platform/StartupPageRelease.h"

#include <QFile>

#include <sys/mman.h>

namespace vz {

namespace {

#ifndef MADV_PAGEOUT
constexpr int MADV_PAGEOUT = 21; // Linux 5.4; older kernels refuse it, which changes nothing
#endif

struct Mapping {
    StartupPageRelease::Range range;
    bool fileBacked = false;
    bool writable = false;
    // A private file mapping holds anonymous pages once it was written to, even if it is read-only
    // now; their content may differ from the file, so it could not be read back from there.
    bool anonymousPages = false;

    bool releasable() const { return fileBacked && !writable && !anonymousPages && range.residentKb > 0; }
};

std::optional<quintptr> hexNumber(QByteArrayView text)
{
    bool ok = false;
    const qulonglong value = text.toByteArray().toULongLong(&ok, 16);
    return ok ? std::optional(static_cast<quintptr>(value)) : std::nullopt;
}

qint64 kilobytes(QByteArrayView line)
{
    // "Rss:                 132 kB"
    const qsizetype colon = line.indexOf(':');
    QByteArrayView value = line.sliced(colon + 1).trimmed();
    const qsizetype space = value.indexOf(' ');
    if (space >= 0) {
        value.truncate(space);
    }
    bool ok = false;
    const qint64 number = value.toByteArray().toLongLong(&ok);
    return ok ? number : 0;
}

// "7f12a000-7f12b000 r-xp 00000000 08:01 1234   /usr/lib/x.so": nothing for a field line.
std::optional<Mapping> header(QByteArrayView line)
{
    const qsizetype dash = line.indexOf('-');
    const qsizetype space = line.indexOf(' ');
    // A field line such as "Rss: 132 kB" has no dash before its first space and ends here.
    if (dash <= 0 || space <= dash || line.sliced(0, space).endsWith(':')) {
        return std::nullopt;
    }
    const std::optional<quintptr> start = hexNumber(line.sliced(0, dash));
    const std::optional<quintptr> end = hexNumber(line.sliced(dash + 1, space - dash - 1));
    if (!start || !end || *end <= *start) {
        return std::nullopt;
    }
    Mapping mapping;
    mapping.range.start = *start;
    mapping.range.end = *end;
    // first() must not ask for more than is left, hence the limit for a line that ends early.
    const QByteArrayView permissions = line.sliced(space + 1).first(qMin<qsizetype>(4, line.size() - space - 1));
    mapping.writable = permissions.contains('w');
    const qsizetype path = line.indexOf('/', space);
    // Device memory, memfd and deleted files are no files to read back from.
    const QByteArrayView file = path < 0 ? QByteArrayView() : line.sliced(path);
    mapping.fileBacked
        = !file.isEmpty() && !file.startsWith("/dev/") && !file.startsWith("/memfd:") && !file.endsWith("(deleted)");
    return mapping;
}

} // namespace

StartupPageRelease::~StartupPageRelease()
{
    // Destroying a std::thread that is still joinable would end the program.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void StartupPageRelease::releaseInBackground()
{
    // A finished thread stays joinable until it is joined, which only the destructor does, so one
    // object starts at most one release.
    if (m_thread.joinable()) {
        return;
    }
    m_thread = std::thread([] { releaseNow(); });
}

std::vector<StartupPageRelease::Range> StartupPageRelease::releasable(QByteArrayView smaps)
{
    std::vector<Range> ranges;
    std::optional<Mapping> current;
    const auto finish = [&] {
        if (current && current->releasable()) {
            ranges.push_back(current->range);
        }
    };
    while (!smaps.isEmpty()) {
        const qsizetype end = smaps.indexOf('\n');
        const QByteArrayView line = end < 0 ? smaps : smaps.first(end);
        smaps = end < 0 ? QByteArrayView() : smaps.sliced(end + 1);
        if (std::optional<Mapping> next = header(line)) {
            finish();
            current = next;
        } else if (current && line.startsWith("Rss:")) {
            current->range.residentKb = kilobytes(line);
        } else if (current && line.startsWith("Anonymous:")) {
            current->anonymousPages = kilobytes(line) > 0;
        }
    }
    // No header follows the last mapping, so it is judged here.
    finish();
    return ranges;
}

qint64 StartupPageRelease::releaseNow()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = smaps.readAll();
    qint64 released = 0;
    for (const Range& range : releasable(text)) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an address the kernel gave
        if (::madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_PAGEOUT) == 0) {
            // A refused range adds nothing, so a kernel that does not know this advice gives 0.
            released += range.residentKb;
        }
    }
    return released;
}

} // namespace vz
