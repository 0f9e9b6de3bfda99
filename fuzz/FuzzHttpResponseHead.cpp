#include "FuzzSupport.h"

#include "platform/http/HttpResponseHead.h"

// A head and a chunk size line from what a server sent: never a crash, a
// refusal is explained, and what is read stays within what a GET can use.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input = vz::fuzz::view(data, size);
    QString why;
    const auto head = vz::HttpResponseHead::parse(input, why);
    if (head) {
        vz::fuzz::check(head->status >= 100 && head->status <= 999, "the status has three digits");
        vz::fuzz::check(head->contentLength >= -1, "a length is a size or unknown");
        vz::fuzz::check(!head->chunked || head->contentLength == -1, "a chunked body has no length");
        vz::fuzz::check(head->etag.size() <= 1024 && head->location.size() <= 1024, "header values are bounded");
    } else {
        vz::fuzz::check(!why.isEmpty(), "a refused head is explained");
    }
    const qsizetype lineEnd = input.indexOf('\n');
    const auto chunk = vz::httpChunkSize(lineEnd < 0 ? input : input.first(lineEnd));
    vz::fuzz::check(!chunk || (*chunk >= 0 && *chunk < (qint64 {1} << 48)), "a chunk size is bounded");
    return 0;
}
