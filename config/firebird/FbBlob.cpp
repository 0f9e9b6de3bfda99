/*
 * Moves whole BLOB contents between a QByteArray and the database in segments of limited size.
 * Both functions work inside the caller's transaction and hold the BLOB in an FbRef, which
 * releases it if a step throws before the close.
 */
#include "config/firebird/FbBlob.h"

#include "config/firebird/FbRef.h"
#include "config/firebird/FbStatus.h"

namespace vz::fb {

namespace {
// Segments are at most 64 KB - 1; 32 KB keeps the calls few without a huge buffer.
constexpr unsigned SegmentSize = 32 * 1024;
} // namespace

QByteArray readBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, ISC_QUAD id)
{
    FbRef<Firebird::IBlob> blob(call([&](auto* st) { return attachment->openBlob(st, transaction, &id, 0, nullptr); }));
    QByteArray content;
    QByteArray segment(SegmentSize, '\0');
    for (;;) {
        unsigned length = 0;
        const int result = call([&](auto* st) { return blob->getSegment(st, SegmentSize, segment.data(), &length); });
        // RESULT_SEGMENT means the stored segment is larger than the buffer and its rest comes
        // with the next call, so it counts as data. Only `length` bytes of the buffer are valid
        // each time.
        if (result != Firebird::IStatus::RESULT_OK && result != Firebird::IStatus::RESULT_SEGMENT) {
            break;
        }
        content.append(segment.constData(), length);
    }
    call([&](auto* st) { blob->close(st); });
    // A successful close has already released the interface; forget() keeps the FbRef from
    // releasing it twice.
    blob.forget();
    return content;
}

ISC_QUAD createBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, const QByteArray& content)
{
    ISC_QUAD id {};
    FbRef<Firebird::IBlob> blob(
        call([&](auto* st) { return attachment->createBlob(st, transaction, &id, 0, nullptr); }));
    // 70000 bytes go out as 32768, 32768 and 4464. Empty content skips the loop and still yields a
    // valid, empty BLOB.
    for (qsizetype offset = 0; offset < content.size(); offset += SegmentSize) {
        const auto length = static_cast<unsigned>(qMin<qsizetype>(SegmentSize, content.size() - offset));
        call([&](auto* st) { blob->putSegment(st, length, content.constData() + offset); });
    }
    call([&](auto* st) { blob->close(st); });
    blob.forget();
    return id;
}

} // namespace vz::fb
