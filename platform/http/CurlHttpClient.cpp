#include "platform/http/CurlHttpClient.h"

#include "platform/http/CurlLibrary.h"
#include "platform/http/HttpProgressReporter.h"
#include "platform/http/HttpSpeedGuard.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace vz {

namespace {

constexpr long ReceiveBufferSize = 512L * 1024;

struct CurlListFree {
    void operator()(curl_slist* list) const { libcurl().slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

template <typename Value>
void setOption(CURL* handle, CURLoption option, Value value)
{
    const CURLcode result = libcurl().easy_setopt(handle, option, value);
    if (result != CURLE_OK) {
        throw HttpError(QStringLiteral("HTTP biblioteka nije prihvatila opciju: %1")
                            .arg(QString::fromUtf8(libcurl().easy_strerror(result))));
    }
}

long responseCode(CURL* handle)
{
    long code = 0;
    libcurl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

bool isSuccess(long status)
{
    return status >= 200 && status < 300;
}

// State shared with curl's callbacks for one call. Exceptions must not cross
// curl's C frames, so callbacks park them here and the call rethrows.
// The headers of the last response read (a redirect's are forgotten).
struct ResponseHeaders {
    QString etag;
    QString lastModified;
    QString retryAfter;
    QString contentRange;
    QString date;
};

struct Transfer {
    Transfer(QIODevice& bodyDevice, const HttpProgress& progressCallbacks, const std::atomic<bool>& abortFlag,
        const HttpOptions& options)
        : body(bodyDevice)
        , progress(progressCallbacks)
        , aborted(abortFlag)
        , speed(options)
    {
    }

    CURL* handle = nullptr;
    QString sentUrl; // the location as handed to curl, encoded
    QIODevice& body;
    HttpProgressReporter progress;
    const std::atomic<bool>& aborted;
    std::function<void(const HttpResponse&)> answered;
    HttpSpeedGuard speed;
    int maxSeconds = 0;
    QString tooSlow; // why the speed guard broke the transfer off
    std::string statusLine; // of the last response read
    ResponseHeaders headers;
    bool writeFailed = false;
    QString writeError;
    std::exception_ptr callbackError;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

// "HTTP/1.1 206 Partial Content" -> 206; 0 when there is no code.
int statusOf(const std::string& statusLine)
{
    const size_t space = statusLine.find(' ');
    if (space == std::string::npos || statusLine.size() < space + 4) {
        return 0;
    }
    int code = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        const char c = statusLine[i];
        if (c < '0' || c > '9') {
            return 0;
        }
        code = code * 10 + (c - '0');
    }
    return code;
}

size_t onBody(char* data, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    const size_t bytes = size * count;
    try {
        // Belt and braces: only the final answer's body belongs in the file.
        if (!isSuccess(responseCode(transfer->handle))) {
            return bytes;
        }
        const qint64 written = transfer->body.write(data, static_cast<qint64>(bytes));
        if (written != static_cast<qint64>(bytes)) {
            transfer->writeFailed = true;
            transfer->writeError = transfer->body.errorString();
            return 0;
        }
        return bytes;
    } catch (...) {
        transfer->callbackError = std::current_exception();
        return 0;
    }
}

size_t onHeader(char* data, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    const size_t bytes = size * count;
    try {
        const std::string_view line(data, bytes);
        if (line.starts_with("HTTP/")) {
            transfer->statusLine.assign(line);
            transfer->headers = {};
            return bytes;
        }
        if (line == "\r\n" || line == "\n") {
            // The end of one answer's headers; only the final one has a 2xx status.
            const int status = statusOf(transfer->statusLine);
            if (transfer->answered && isSuccess(status)) {
                HttpResponse answer;
                answer.status = status;
                answer.etag = transfer->headers.etag;
                answer.lastModified = transfer->headers.lastModified;
                answer.date = HttpClient::httpDate(transfer->headers.date);
                if (status == 206) {
                    answer.rangeStart = HttpClient::contentRangeStart(transfer->headers.contentRange);
                }
                const auto answered = std::exchange(transfer->answered, nullptr);
                answered(answer);
            }
            return bytes;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return bytes;
        }
        const QString name = QString::fromLatin1(line.data(), static_cast<qsizetype>(colon)).trimmed().toLower();
        QString* field = nullptr;
        if (name == QLatin1String("etag")) {
            field = &transfer->headers.etag;
        } else if (name == QLatin1String("last-modified")) {
            field = &transfer->headers.lastModified;
        } else if (name == QLatin1String("retry-after")) {
            field = &transfer->headers.retryAfter;
        } else if (name == QLatin1String("content-range")) {
            field = &transfer->headers.contentRange;
        } else if (name == QLatin1String("date")) {
            field = &transfer->headers.date;
        }
        if (field) {
            const std::string_view value = line.substr(colon + 1);
            // Bounded: a header is a few dozen characters, never a body.
            *field = QString::fromLatin1(value.data(), static_cast<qsizetype>(std::min<size_t>(value.size(), 1024)))
                         .trimmed();
        }
        return bytes;
    } catch (...) {
        transfer->callbackError = std::current_exception();
        return 0;
    }
}

int onProgress(void* userData, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(userData);
    if (transfer->aborted.load()) {
        return 1;
    }
    if (transfer->speed.enabled()) {
        transfer->tooSlow = transfer->speed.check(received);
        if (!transfer->tooSlow.isEmpty()) {
            return 1;
        }
    }
    try {
        transfer->progress.update(static_cast<int>(responseCode(transfer->handle)), expected, received);
        return 0;
    } catch (...) {
        transfer->callbackError = std::current_exception();
        return 1;
    }
}

// "HTTP/1.1 404 Not Found" -> "Not Found"; empty when the server sent none (HTTP/2).
QString reasonPhrase(const std::string& statusLine)
{
    const QString line = QString::fromLatin1(statusLine.data(), static_cast<qsizetype>(statusLine.size())).trimmed();
    const qsizetype afterVersion = line.indexOf(QLatin1Char(' '));
    if (afterVersion < 0) {
        return {};
    }
    const qsizetype afterCode = line.indexOf(QLatin1Char(' '), afterVersion + 1);
    return afterCode < 0 ? QString() : line.mid(afterCode + 1).trimmed();
}

QString effectiveUrl(CURL* handle)
{
    char* effective = nullptr;
    libcurl().easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    return effective ? QString::fromUtf8(effective) : QString();
}

// "<what>: <url>", naming the redirect target too when there was one. The
// location is named as the caller gave it, not in its encoded form.
QString withLocation(const QString& what, const QString& url, const Transfer& transfer)
{
    const QString effective = effectiveUrl(transfer.handle);
    return HttpClient::locatedText(what, url, effective == transfer.sentUrl ? QString() : effective);
}

HttpError statusError(long status, const Transfer& transfer, const QString& url)
{
    const QString reason = reasonPhrase(transfer.statusLine);
    const QString what = reason.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                          : QStringLiteral("HTTP %1 %2").arg(status).arg(reason);
    return HttpError(withLocation(what, url, transfer), static_cast<int>(status), transfer.headers.retryAfter);
}

HttpError transferError(CURLcode result, const Transfer& transfer, const QString& url)
{
    const long status = responseCode(transfer.handle);
    if (!transfer.tooSlow.isEmpty()) {
        return HttpError::slow(withLocation(transfer.tooSlow, url, transfer), static_cast<int>(status));
    }
    if (result == CURLE_OPERATION_TIMEDOUT && transfer.maxSeconds > 0) {
        return HttpError::slow(
            withLocation(
                QStringLiteral("prenos nije završen za %1 s; prekinut je").arg(transfer.maxSeconds), url, transfer),
            static_cast<int>(status));
    }
    if (transfer.writeFailed) {
        const QString what = QStringLiteral("Upis preuzetih podataka nije uspeo (%1)").arg(transfer.writeError);
        return HttpError(withLocation(what, url, transfer), static_cast<int>(status));
    }
    QString what = QString::fromUtf8(transfer.errorBuffer).trimmed();
    if (what.isEmpty()) {
        what = QString::fromUtf8(libcurl().easy_strerror(result));
    }
    return HttpError(withLocation(what, url, transfer), static_cast<int>(status));
}

bool isConditional(const HttpRequest& request)
{
    return !request.ifNoneMatch.isEmpty() || !request.ifModifiedSince.isEmpty();
}

// A value that would end the header line or start another is not sent.
void addHeader(CurlList& list, const char* name, const QString& value)
{
    if (!HttpClient::isSendableHeaderValue(value)) {
        return;
    }
    const QByteArray line = QByteArray(name) + ": " + value.toLatin1();
    curl_slist* grown = libcurl().slist_append(list.get(), line.constData());
    if (!grown) {
        throw HttpError(QStringLiteral("HTTP biblioteka nije mogla da doda zaglavlje zahteva"));
    }
    static_cast<void>(list.release());
    list.reset(grown);
}

void configure(CURL* handle, const HttpOptions& options, const QByteArray& url, Transfer& transfer,
    const QByteArray& caBundle, const HttpRequest& request, CurlList& headers, QByteArray& range)
{
    setOption(handle, CURLOPT_URL, url.constData());
    setOption(handle, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    // Threads and signals do not mix; curl's own time-outs then work without SIGALRM.
    setOption(handle, CURLOPT_NOSIGNAL, 1L);
    setOption(handle, CURLOPT_USERAGENT, HttpClient::userAgent());

    // Only http and https, also where a redirect points: never file:// or others.
    setOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(handle, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
    setOption(handle, CURLOPT_FAILONERROR, 1L);
    // The default 16 KiB makes one receive call and one poll per 16 KiB: for a
    // large module that costs more than the copying does.
    setOption(handle, CURLOPT_BUFFERSIZE, ReceiveBufferSize);

    if (options.connectTimeoutMs > 0) {
        setOption(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    }
    if (request.maxSeconds > 0) {
        setOption(handle, CURLOPT_TIMEOUT, static_cast<long>(request.maxSeconds));
    }
    if (!caBundle.isEmpty()) {
        setOption(handle, CURLOPT_CAINFO, caBundle.constData());
    }

    setOption(handle, CURLOPT_WRITEFUNCTION, &onBody);
    setOption(handle, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    setOption(handle, CURLOPT_HEADERFUNCTION, &onHeader);
    setOption(handle, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    setOption(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
    setOption(handle, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
    setOption(handle, CURLOPT_NOPROGRESS, 0L);

    addHeader(headers, "If-None-Match", request.ifNoneMatch);
    addHeader(headers, "If-Modified-Since", request.ifModifiedSince);
    if (request.rangeFrom >= 0) {
        HttpClient::refuseUnconditionalRange(request, QString::fromUtf8(url));
        range = QByteArray::number(request.rangeFrom) + '-';
        setOption(handle, CURLOPT_RANGE, range.constData());
        addHeader(headers, "If-Range", request.ifRange);
    }
    if (headers) {
        setOption(handle, CURLOPT_HTTPHEADER, headers.get());
    }
}

} // namespace

void CurlHttpClient::HandleDeleter::operator()(void* handle) const
{
    libcurl().easy_cleanup(handle);
}

CurlHttpClient::CurlHttpClient(HttpOptions options)
    : m_options(std::move(options))
{
}

CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::abort()
{
    m_aborted.store(true);
}

HttpResponse CurlHttpClient::get(const QString& url, QIODevice& body, const HttpProgress& progress)
{
    return fetch(url, HttpRequest {}, body, progress);
}

HttpResponse CurlHttpClient::fetch(
    const QString& url, const HttpRequest& request, QIODevice& body, const HttpProgress& progress)
{
    if (!body.isWritable()) {
        throw HttpError(QStringLiteral("Upis preuzetih podataka nije uspeo (fajl nije otvoren za upis): %1").arg(url));
    }
    // Loaded at the first transfer; a failure to load is this call's error.
    const CurlLibrary& curl = libcurl();

    // curl keeps pointers to these until the handle is gone, so they are made first.
    // curl refuses a blank in a location, so a file name with one could never be fetched.
    const QString sentUrl = HttpClient::encodedLocation(url);
    const QByteArray urlBytes = sentUrl.toUtf8();
    const QByteArray caBundle = QFile::encodeName(m_options.caBundlePath);
    CurlList headers;
    QByteArray range;
    Transfer transfer(body, progress, m_aborted, m_options);
    const std::lock_guard turn(m_busy);
    if (m_aborted.load()) {
        throw HttpError(QStringLiteral("Prenos je prekinut: %1").arg(url));
    }
    if (!m_handle) {
        m_handle.reset(curl.easy_init());
    } else {
        // Forgets the last call's options; its open connections stay for this one.
        curl.easy_reset(m_handle.get());
    }
    CURL* const handle = m_handle.get();
    if (!handle) {
        throw HttpError(QStringLiteral("HTTP biblioteka nije mogla da započne prenos: %1").arg(url));
    }
    transfer.handle = handle;
    transfer.sentUrl = sentUrl;
    transfer.answered = request.answered;
    transfer.maxSeconds = request.maxSeconds;
    configure(handle, m_options, urlBytes, transfer, caBundle, request, headers, range);

    // The wait for the turn is no part of the transfer.
    transfer.speed.restart();
    const CURLcode result = curl.easy_perform(handle);
    if (transfer.callbackError) {
        std::rethrow_exception(transfer.callbackError);
    }
    if (result == CURLE_HTTP_RETURNED_ERROR) {
        throw statusError(responseCode(handle), transfer, url);
    }
    if (result != CURLE_OK) {
        throw transferError(result, transfer, url);
    }

    HttpResponse response;
    response.status = static_cast<int>(responseCode(handle));
    response.etag = transfer.headers.etag;
    response.lastModified = transfer.headers.lastModified;
    response.date = HttpClient::httpDate(transfer.headers.date);
    if (response.status == 304 && isConditional(request)) {
        return response;
    }
    // A redirect that could not be followed (no Location) is no download.
    if (!isSuccess(response.status)) {
        throw statusError(response.status, transfer, url);
    }
    if (response.status == 206) {
        response.rangeStart = HttpClient::contentRangeStart(transfer.headers.contentRange);
    }
    curl_off_t contentLength = -1;
    curl.easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
    response.contentLength = static_cast<qint64>(contentLength);

    // The last counters may arrive after curl's last progress call.
    curl_off_t received = 0;
    curl.easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
    transfer.progress.update(response.status, contentLength, received);
    transfer.progress.finish();
    return response;
}

} // namespace vz
