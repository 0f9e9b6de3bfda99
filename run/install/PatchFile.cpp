/*
 * Rebuilds a file by streaming a zstd patch through a decoder that holds the old file as its
 * dictionary. apply settles paths and limits, checks the patch's header, loads the reference and
 * sets up the decoder before it creates the output, so the cheap refusals come first. From then on
 * NewFile owns the output and unlinks it during unwinding unless keep() succeeded, which is the
 * last step. System and library errors are turned into PatchError texts by the helpers at the top.
 */
#include "run/install/PatchFile.h"

#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"
#include "run/RunText.h"
#include "run/install/ArchiveFuncs.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#define ZSTD_STATIC_LINKING_ONLY // ZSTD_getFrameHeader
#include <zstd.h>
#include <zstd_errors.h>

namespace vz::PatchFile {

namespace {

// zstd takes the window as a power of two while the checks here compare bytes; the assertion keeps
// both forms of the limit equal.
constexpr int MaxWindowLog = 31;
static_assert(qint64(1) << MaxWindowLog == MaxWindowBytes);

struct DCtxDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

QString mebibytes(unsigned long long bytes)
{
    return QString::number(bytes >> 20);
}

// The error number comes in by value, so building the message cannot overwrite it through errno.
[[noreturn]] void failWithErrno(const QString& format, const QString& path, int error)
{
    throw PatchError(format.arg(quotedPath(path), SysErrorText(static_cast<unsigned>(error))));
}

// In KiB below 1 MiB, so a small window's limit does not read as 0 MiB.
QString sizeText(unsigned long long bytes)
{
    return bytes >= (1ULL << 20) ? mebibytes(bytes) + QStringLiteral(" MiB")
                                 : QString::number(bytes >> 10) + QStringLiteral(" KiB");
}

// A windowBytes of 0 means the size is not known, and the text then says only that it exceeds what
// is allowed.
QString windowTooLarge(unsigned long long windowBytes, unsigned long long allowed)
{
    return QStringLiteral("zakrpa traži prozor od %1, a dozvoljeno je najviše %2")
        .arg(windowBytes == 0 ? QStringLiteral("više od %1").arg(sizeText(allowed)) : sizeText(windowBytes),
            sizeText(allowed));
}

// The window a patch may ask for: what rebuilding a file of at most `limit`
// bytes from `referenceBytes` can need, as a power of two. A few bytes of
// patch must not reserve gigabytes for a file of a few kilobytes.
int windowLogFor(qint64 limit, qint64 referenceBytes)
{
    // The result is strictly above the larger size, up to the cap. For a limit of 5000 and a
    // reference of 3000 the loop passes 4096 and stops at 8192, log 13; a size of exactly 4096
    // also gives 13.
    const qint64 needed = std::max(limit, referenceBytes);
    int log = 10; // the least window zstd knows
    // Above the larger file, as the publisher's tool makes it.
    while (log < MaxWindowLog && (qint64(1) << log) <= needed) {
        ++log;
    }
    return log;
}

// The library's failure in the log's words.
[[noreturn]] void failFromZstd(size_t code)
{
    switch (ZSTD_getErrorCode(code)) {
    case ZSTD_error_frameParameter_windowTooLarge:
        // checkHeader reports exact sizes; a refusal by the decoder itself carries only a code,
        // hence the 0.
        throw PatchError(windowTooLarge(0, MaxWindowBytes));
    case ZSTD_error_memory_allocation:
        throw PatchError(QStringLiteral("nema dovoljno memorije za primenu zakrpe"));
    case ZSTD_error_checksum_wrong:
        throw PatchError(QStringLiteral("kontrolni zbir obnovljenog fajla ne odgovara zakrpi (instalirani fajl nije "
                                        "onaj od kog je zakrpa napravljena)"));
    case ZSTD_error_prefix_unknown:
        throw PatchError(QStringLiteral("zakrpa nije zstd zapis"));
    default:
        throw PatchError(
            QStringLiteral("zakrpa je oštećena ili nije napravljena od instaliranog fajla (zstd greška %1)")
                .arg(static_cast<int>(ZSTD_getErrorCode(code))));
    }
}

// Returns 0 at the end of the file and -1 with errno set on failure; an interrupted read is
// repeated. The count is narrowed to int, so a request must fit in one.
int readSome(int fd, char* buffer, size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) {
            return static_cast<int>(got);
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

// The whole reference in memory: the patch's matches point anywhere into it.
std::vector<char> readReference(const QString& path)
{
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info { };
    // fstat asks the open descriptor, so type and size belong to the very file that is read, even
    // if the path is replaced meanwhile.
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
        failWithErrno(QStringLiteral("instalirani fajl %1 ne može da se pročita. %2"), path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw PatchError(QStringLiteral("instalirani fajl %1 nije običan fajl").arg(quotedPath(path)));
    }
    if (info.st_size > MaxWindowBytes) {
        throw PatchError(
            QStringLiteral("instalirani fajl %1 je veći od %2 MiB").arg(quotedPath(path), mebibytes(MaxWindowBytes)));
    }
    std::vector<char> bytes;
    try {
        bytes.resize(static_cast<size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        throw PatchError(QStringLiteral("nema dovoljno memorije za instalirani fajl od %1 MiB")
                             .arg(mebibytes(static_cast<unsigned long long>(info.st_size))));
    }
    // A file that shrank meanwhile is read as far as it goes; the digest check sees the rest.
    size_t done = 0;
    while (done < bytes.size()) {
        const int got = readSome(fd.get(), bytes.data() + done, std::min<size_t>(bytes.size() - done, 1 << 20));
        if (got < 0) {
            failWithErrno(QStringLiteral("instalirani fajl %1 ne može da se pročita. %2"), path, errno);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    // Cuts off the zeros resize put in for bytes that never came. Matches count back from the
    // dictionary's end, so a padded tail would shift them all.
    bytes.resize(done);
    return bytes;
}

// Removes the output unless it was kept.
class NewFile {
public:
    // O_EXCL refuses a name that already exists. The constructor then throws, no destructor runs,
    // and the file already there is not unlinked; the destructor can only meet a file made here.
    explicit NewFile(const QString& path)
        : m_name(QFile::encodeName(path))
        , m_path(path)
        , m_fd(::open(m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
        if (!m_fd.valid()) {
            failWithErrno(QStringLiteral("fajl %1 ne može da se napravi. %2"), path, errno);
        }
    }
    ~NewFile()
    {
        if (!m_kept) {
            m_fd.reset();
            ::unlink(m_name.constData());
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void write(const char* data, size_t size)
    {
        if (const int error = writeAll(m_fd.get(), data, size)) {
            failWithErrno(QStringLiteral("fajl %1 ne može da se upiše. %2"), m_path, error);
        }
    }
    void keep()
    {
        // The first error is the one reported, but the descriptor is closed either way. m_kept is
        // set only after both steps succeed, so a failed flush or close still removes the output.
        int error = ::fsync(m_fd.get()) == 0 ? 0 : errno;
        const int closeError = m_fd.close();
        if (error == 0) {
            error = closeError;
        }
        if (error != 0) {
            failWithErrno(QStringLiteral("fajl %1 ne može da se upiše. %2"), m_path, error);
        }
        m_kept = true;
    }

private:
    // Must stay declared before m_fd, whose initializer opens the file by this name.
    QByteArray m_name;
    QString m_path;
    UniqueFd m_fd;
    bool m_kept = false;
};

// Looks at the frame header before any memory is spent on the window.
unsigned long long checkHeader(int patchFd, qint64 limit, int windowLog)
{
    char header[ZSTD_FRAMEHEADERSIZE_MAX];
    size_t have = 0;
    while (have < sizeof header) {
        const int got = readSome(patchFd, header + have, sizeof header - have);
        if (got < 0) {
            throw PatchError(QStringLiteral("zakrpa ne može da se pročita. %1").arg(SysErrorText(unsigned(errno))));
        }
        if (got == 0) {
            break;
        }
        have += static_cast<size_t>(got);
    }
    // apply streams from this same descriptor, and the decoder needs the header bytes again.
    if (::lseek(patchFd, 0, SEEK_SET) != 0) {
        throw PatchError(QStringLiteral("zakrpa ne može da se pročita. %1").arg(SysErrorText(unsigned(errno))));
    }
    ZSTD_frameHeader frame {};
    const size_t result = ZSTD_getFrameHeader(&frame, header, have);
    if (ZSTD_isError(result)) {
        failFromZstd(result);
    }
    // A positive result means the header is cut short: the patch ended before it was complete.
    // Skippable frames parse without error but carry no file, so they are refused too.
    if (result != 0 || frame.frameType != ZSTD_frame) {
        throw PatchError(QStringLiteral("zakrpa nije zstd zapis"));
    }
    // With its size declared (and within the limit) the library's buffer
    // is no larger than the file; without it the window is the buffer.
    const unsigned long long allowed = frame.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN
        ? 1ULL << windowLog
        : static_cast<unsigned long long>(MaxWindowBytes);
    if (frame.windowSize > allowed) {
        throw PatchError(windowTooLarge(frame.windowSize, allowed));
    }
    // ZSTD_CONTENTSIZE_UNKNOWN is the largest unsigned value, so without the first test every
    // undeclared size would seem to exceed the limit.
    if (frame.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN
        && frame.frameContentSize > static_cast<unsigned long long>(limit)) {
        throw PatchError(QStringLiteral("obnovljeni fajl bi imao %1 bajtova, više od dozvoljenih %2")
                             .arg(frame.frameContentSize)
                             .arg(limit));
    }
    return frame.frameContentSize;
}

} // namespace

void apply(const QString& reference, const QString& patch, const QString& output, qint64 maxOutputBytes)
{
    const QString realOutput = QFileInfo(output).canonicalFilePath(); // empty while nothing is there
    // The absolute paths catch the same name even where no file exists; the canonical ones catch
    // an output that reaches the reference through a link.
    if (output.isEmpty() || QFileInfo(output).absoluteFilePath() == QFileInfo(reference).absoluteFilePath()
        || (!realOutput.isEmpty() && realOutput == QFileInfo(reference).canonicalFilePath())) {
        throw PatchError(QStringLiteral("zakrpa se nikad ne primenjuje u sam instalirani fajl"));
    }
    // A negative argument selects the default and a larger one is cut to it; 0 is a real limit
    // that permits only an empty file.
    const qint64 limit = maxOutputBytes >= 0 ? std::min(maxOutputBytes, MaxOutputBytes) : MaxOutputBytes;

    const UniqueFd patchFd(::open(QFile::encodeName(patch).constData(), O_RDONLY | O_CLOEXEC));
    if (!patchFd.valid()) {
        failWithErrno(QStringLiteral("zakrpa %1 ne može da se pročita. %2"), patch, errno);
    }
    // A reference that is missing counts as size 0 here; readReference reports it properly
    // afterwards.
    const int windowLog = windowLogFor(limit, QFileInfo(reference).size());
    const unsigned long long expected = checkHeader(patchFd.get(), limit, windowLog);
    const std::vector<char> old = readReference(reference);

    const std::unique_ptr<ZSTD_DCtx, DCtxDeleter> context(ZSTD_createDCtx());
    if (!context) {
        throw PatchError(QStringLiteral("nema dovoljno memorije za primenu zakrpe"));
    }
    // zstd's own default refuses windows above 128 MiB in streaming, so the bound has to be set
    // for large files.
    size_t status = ZSTD_DCtx_setParameter(
        context.get(), ZSTD_d_windowLogMax, expected == ZSTD_CONTENTSIZE_UNKNOWN ? windowLog : MaxWindowLog);
    if (!ZSTD_isError(status)) {
        // byRef makes the context point into old instead of copying it, so old must stay unchanged
        // and outlive the context; it is declared earlier for that. rawContent keeps a reference
        // that happens to begin like a zstd dictionary from being parsed as one.
        status = ZSTD_DCtx_loadDictionary_advanced(
            context.get(), old.data(), old.size(), ZSTD_dlm_byRef, ZSTD_dct_rawContent);
    }
    if (ZSTD_isError(status)) {
        failFromZstd(status);
    }

    NewFile out(output);
    std::vector<char> inBuffer(ZSTD_DStreamInSize());
    std::vector<char> outBuffer(ZSTD_DStreamOutSize());
    qint64 written = 0;
    size_t pending = 1; // bytes the frame still needs; 0 once it is complete
    for (;;) {
        const int got = readSome(patchFd.get(), inBuffer.data(), inBuffer.size());
        if (got < 0) {
            failWithErrno(QStringLiteral("zakrpa %1 ne može da se pročita. %2"), patch, errno);
        }
        if (got == 0) {
            break;
        }
        // The frame ended exactly with the previous read. The same test inside the loop covers an
        // end in mid-buffer; without them the decoder would start on a second frame.
        if (pending == 0) {
            throw PatchError(QStringLiteral("zakrpa ima podatke posle svog kraja"));
        }
        ZSTD_inBuffer in {inBuffer.data(), static_cast<size_t>(got), 0};
        while (in.pos < in.size) {
            if (pending == 0) {
                throw PatchError(QStringLiteral("zakrpa ima podatke posle svog kraja"));
            }
            ZSTD_outBuffer outPart {outBuffer.data(), outBuffer.size(), 0};
            // One call stops when either buffer is used up, so a single input chunk may take many
            // rounds.
            pending = ZSTD_decompressStream(context.get(), &outPart, &in);
            if (ZSTD_isError(pending)) {
                failFromZstd(pending);
            }
            written += static_cast<qint64>(outPart.pos);
            // Checked before writing, so the file on disk never grows past the limit.
            if (written > limit) {
                throw PatchError(QStringLiteral("obnovljeni fajl prelazi dozvoljenih %1 bajtova").arg(limit));
            }
            out.write(outBuffer.data(), outPart.pos);
        }
    }
    // The last output may still sit in the library with no input left.
    while (pending != 0) {
        ZSTD_inBuffer in {nullptr, 0, 0};
        ZSTD_outBuffer outPart {outBuffer.data(), outBuffer.size(), 0};
        pending = ZSTD_decompressStream(context.get(), &outPart, &in);
        if (ZSTD_isError(pending)) {
            failFromZstd(pending);
        }
        // No input, no output and still something pending means the patch was cut off; going on
        // could make no progress.
        if (outPart.pos == 0 && pending != 0) {
            throw PatchError(QStringLiteral("zakrpa je nepotpuna"));
        }
        written += static_cast<qint64>(outPart.pos);
        if (written > limit) {
            throw PatchError(QStringLiteral("obnovljeni fajl prelazi dozvoljenih %1 bajtova").arg(limit));
        }
        out.write(outBuffer.data(), outPart.pos);
    }
    if (expected != ZSTD_CONTENTSIZE_UNKNOWN && static_cast<unsigned long long>(written) != expected) {
        throw PatchError(
            QStringLiteral("obnovljeni fajl ima %1 bajtova, a zakrpa najavljuje %2").arg(written).arg(expected));
    }
    out.keep();
}

} // namespace vz::PatchFile
