#include "discovery/check/DescriptionFetch.h"

#include "discovery/CappedWriter.h"
#include "discovery/DownloadToMemory.h"
#include "discovery/KeyList.h"
#include "discovery/SignedEnvelope.h"
#include "discovery/UpdateFileSize.h"
#include "platform/ThreadHandOver.h"

#include <QBuffer>
#include <QMetaObject>

namespace vz {

namespace {

// Lives on the fetcher's thread. Request and result stay in its members and
// only a call without arguments crosses the threads, so no copy made inside
// Qt's queued call is shared; the hand-over marks cover the members.
class FetchWorker final : public QObject {
    Q_OBJECT

public:
    // Not owned: DescriptionFetcher holds the client and ends the thread before destroying it.
    HttpClient* client = nullptr;
    DescriptionRequest request;
    FetchedDescription result;

    Q_INVOKABLE void fetch()
    {
        handover::acquire(this);
        result = fetchDescription(*client, request);
        handover::release(this);
        emit done();
    }

signals:
    void done();
};

// A description is a few kilobytes: even at the least average speed it has
// come long before these.
constexpr int DescriptionMaxSeconds = 120;
constexpr int SignatureMaxSeconds = 30;

FetchedDescription::Outcome fetchBody(HttpClient& http, const DescriptionRequest& request, FetchedDescription& result)
{
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    CappedWriter capped(buffer, MaxUpdateFileBytes, UpdateFileTooLargeError(-1).message());
    HttpProgress progress;
    // A Content-Length above the cap refuses the file before its body comes.
    progress.begin = [](qint64 expectedBytes) {
        if (expectedBytes > MaxUpdateFileBytes) {
            throw UpdateFileTooLargeError(expectedBytes);
        }
    };
    HttpResponse response;
    HttpRequest conditions = request.conditions;
    conditions.maxSeconds = DescriptionMaxSeconds;
    try {
        response = http.fetch(HttpClient::withScheme(request.location), conditions, capped, progress);
    } catch (const UpdateFileTooLargeError& error) {
        result.error = error.message();
        return FetchedDescription::Outcome::TooLarge;
    } catch (const HttpError& error) {
        if (capped.overflowed()) {
            result.error = UpdateFileTooLargeError(-1).message();
            return FetchedDescription::Outcome::TooLarge;
        }
        result.error = error.message();
        result.status = error.status();
        result.retryAfter = error.retryAfter();
        result.tooSlow = error.tooSlow();
        return FetchedDescription::Outcome::Failed;
    }
    result.serverDate = response.date;
    if (response.status == 304) {
        result.bytes.clear();
        return FetchedDescription::Outcome::NotModified;
    }
    // Without a positive Content-Length the body is not taken, as it never was.
    if (response.contentLength <= 0) {
        result.bytes.clear();
        return FetchedDescription::Outcome::Empty;
    }
    result.etag = response.etag;
    result.lastModified = response.lastModified;
    return FetchedDescription::Outcome::Received;
}

// A signed file beside the description: the signature or the key list.
struct SmallFile {
    FetchedEnvelope content;
    bool notModified = false;
    QString etag;
    QString lastModified;
};

// A failed transfer sets `result`'s signatureFailed, error, status and
// Retry-After; `what` names the file in the error ("… nije preuzet").
SmallFile fetchSmallFile(HttpClient& http, const QString& location, qsizetype maxBytes, HttpRequest conditions,
    FetchedDescription& result, const QString& what)
{
    SmallFile file;
    try {
        conditions.maxSeconds = SignatureMaxSeconds;
        const SmallDownload download = downloadToMemory(http, location, maxBytes, conditions);
        file.notModified = download.notModified;
        file.etag = download.etag;
        file.lastModified = download.lastModified;
        file.content.outcome
            = download.tooLarge ? FetchedEnvelope::Outcome::TooLarge : FetchedEnvelope::Outcome::Received;
        file.content.bytes = download.bytes;
    } catch (const HttpError& error) {
        const int status = error.status();
        if (status == 404 || status == 410) {
            // The server answered that there is none.
            file.content.outcome = FetchedEnvelope::Outcome::Unavailable;
            file.content.unavailable = error.message();
        } else {
            // A busy server or a broken transfer is only a failed download,
            // tried again at the next check (after the pause a 429 or 503 asks).
            result.signatureFailed = true;
            const QString busy
                = status == 429 || status >= 500 ? QStringLiteral("Server za ažuriranje je zauzet, ") : QString();
            const QString text = QStringLiteral("%1 (%2).").arg(what, error.message());
            result.error = busy.isEmpty() ? text.left(1).toUpper() + text.mid(1) : busy + text;
            result.tooSlow = error.tooSlow();
        }
        result.status = status;
        result.retryAfter = error.retryAfter();
    } catch (const std::exception& error) {
        result.signatureFailed = true;
        result.error = QString::fromUtf8(error.what());
    }
    return file;
}

} // namespace

FetchedDescription fetchDescription(HttpClient& http, const DescriptionRequest& request)
{
    FetchedDescription result;
    try {
        result.outcome = fetchBody(http, request, result);
    } catch (const std::exception& error) {
        result.outcome = FetchedDescription::Outcome::Failed;
        result.error = QString::fromUtf8(error.what());
    }
    const bool notModified = result.outcome == FetchedDescription::Outcome::NotModified;
    if ((result.outcome != FetchedDescription::Outcome::Received && !notModified) || !request.withSignature) {
        return result;
    }
    // Asked at every check, so a signature renewed over an unchanged
    // description is taken at once.
    const SmallFile signature = fetchSmallFile(http, request.signatureLocation, SignedEnvelope::MaxBytes,
        notModified ? request.signatureConditions : HttpRequest {}, result,
        QStringLiteral("potpis opisa ažuriranja nije preuzet"));
    result.envelope = signature.content;
    result.signatureNotModified = signature.notModified;
    result.signatureEtag = signature.etag;
    result.signatureLastModified = signature.lastModified;
    if (result.signatureFailed || !request.withKeyList) {
        return result;
    }
    // The list at every check too: a revocation is taken at the next one.
    const SmallFile keyList = fetchSmallFile(http, request.keyListLocation, KeyList::MaxBytes,
        request.keyListConditions, result, QStringLiteral("lista ključeva nije preuzeta"));
    result.keyList = keyList.content;
    result.keyListNotModified = keyList.notModified;
    result.keyListEtag = keyList.etag;
    result.keyListLastModified = keyList.lastModified;
    return result;
}

DescriptionFetcher::DescriptionFetcher(ClientFactory newClient, QObject* parent)
    : QObject(parent)
    , m_newClient(std::move(newClient))
{
    qRegisterMetaType<FetchedDescription>();
    auto* worker = new FetchWorker;
    // The worker has no parent, because Qt does not move an object with a parent to another
    // thread.
    worker->moveToThread(&m_thread);
    connect(
        worker, &FetchWorker::done, this,
        [this, worker] {
            handover::acquire(worker);
            // Taken out of the worker before m_busy is cleared, and m_busy is cleared before the
            // signal, so a slot may call start again at once.
            const FetchedDescription result = std::move(worker->result);
            m_busy = false;
            // A done signal queued before stop can still be delivered after it; its result is
            // dropped here.
            if (!m_stopped) {
                emit fetched(result);
            }
        },
        Qt::QueuedConnection);
    m_worker.reset(worker);
    m_thread.setObjectName(QStringLiteral("DescriptionFetcher"));
}

DescriptionFetcher::~DescriptionFetcher()
{
    stop();
}

// The order matters: abort breaks off the blocking fetch, and only when that returns can the
// thread's event loop act on quit, so wait would otherwise last as long as the transfer.
void DescriptionFetcher::stop()
{
    m_stopped = true;
    if (m_client) {
        m_client->abort();
    }
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
        handover::acquire(m_worker.get());
    }
    m_busy = false;
}

bool DescriptionFetcher::start(const DescriptionRequest& request)
{
    if (m_busy || m_stopped) {
        return false;
    }
    if (!m_client) {
        m_client = m_newClient();
    }
    // Started at the first check: a program that never checks keeps no idle thread.
    if (!m_thread.isRunning()) {
        m_thread.start();
    }
    m_busy = true;
    auto* worker = static_cast<FetchWorker*>(m_worker.get());
    // The worker's members may be written here only because m_busy was false, so no fetch is using
    // them. The release must come before the queued call that reads them.
    worker->client = m_client.get();
    worker->request = request;
    handover::release(worker);
    QMetaObject::invokeMethod(worker, "fetch", Qt::QueuedConnection);
    return true;
}

} // namespace vz

#include "DescriptionFetch.moc"
