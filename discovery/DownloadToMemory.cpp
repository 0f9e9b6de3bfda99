/*
 * Collects an HTTP answer in a byte array under a size cap that is applied twice: to the announced
 * length before the body comes, and by CappedWriter to the bytes as they arrive. Either way the
 * caller gets tooLarge instead of an exception.
 */
#include "discovery/DownloadToMemory.h"

#include "discovery/CappedWriter.h"
#include "platform/http/HttpClient.h"

#include <QBuffer>

namespace vz {

namespace {

// A Content-Length above the cap: the body is not waited for.
struct TooLargeError { };

} // namespace

SmallDownload downloadToMemory(HttpClient& http, const QString& url, qint64 maxBytes, const HttpRequest& request)
{
    SmallDownload result;
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    CappedWriter capped(buffer, maxBytes, QStringLiteral("više od %1 bajtova").arg(maxBytes));
    HttpProgress progress;
    progress.begin = [maxBytes](qint64 expectedBytes) {
        if (expectedBytes > maxBytes) {
            throw TooLargeError();
        }
    };
    try {
        const HttpResponse response = http.fetch(HttpClient::withScheme(url), request, capped, progress);
        result.notModified = response.status == 304;
        result.etag = response.etag;
        result.lastModified = response.lastModified;
    } catch (const TooLargeError&) {
        result.tooLarge = true;
    } catch (...) {
        // The writer's flag, not the exception's type, tells a body cut at the cap from another
        // failure, which goes on to the caller.
        if (!capped.overflowed()) {
            throw;
        }
        result.tooLarge = true;
    }
    // Bytes that arrived before the cut are dropped, so a truncated body can't pass for a whole
    // one.
    if (result.tooLarge || result.notModified) {
        result.bytes.clear();
    }
    return result;
}

} // namespace vz
