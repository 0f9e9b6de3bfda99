#include "platform/http/CurlHttpClient.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QStringDecoder>

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace vz {

namespace {

constexpr long ReceiveBufferSize = 512L * 1024;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw HttpError(QStringLiteral("The HTTP library could not be initialised"));
        }
    });
}

struct CurlEasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

template <typename Value>
void setOption(CURL* handle, CURLoption option, Value value)
{
    const CURLcode result = curl_easy_setopt(handle, option, value);
    if (result != CURLE_OK) {
        throw HttpError(QStringLiteral("The HTTP library refused an option: %1")
                            .arg(QString::fromUtf8(curl_easy_strerror(result))));
    }
}

long responseCode(CURL* handle)
{
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

bool isSuccess(long status)
{
    return status >= 200 && status < 300;
}

// Turns curl's counters into begin / work / end for the one response that is
// the download (2xx): redirect and error bodies are not reported. End follows
// every begin exactly once, also when the transfer fails.
class ProgressReporter {
public:
    explicit ProgressReporter(const HttpProgress& progress)
        : m_progress(progress)
    {
    }
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;

    ~ProgressReporter()
    {
        // Failure path: the transfer's own error is the one that matters.
        try {
            finish();
        } catch (...) {
        }
    }

    void update(long status, curl_off_t expected, curl_off_t received)
    {
        if (!isSuccess(status)) {
            return;
        }
        if (!m_begun) {
            if (expected <= 0 && received <= 0) {
                return;
            }
            m_begun = true;
            if (m_progress.begin) {
                m_progress.begin(expected > 0 ? static_cast<qint64>(expected) : -1);
            }
        }
        if (received != m_received) {
            m_received = received;
            if (m_progress.work) {
                m_progress.work(static_cast<qint64>(received));
            }
        }
    }

    void finish()
    {
        if (m_begun && !m_ended) {
            m_ended = true;
            if (m_progress.end) {
                m_progress.end();
            }
        }
    }

private:
    const HttpProgress& m_progress;
    bool m_begun = false;
    bool m_ended = false;
    curl_off_t m_received = 0;
};

// State shared with curl's callbacks for one call. Exceptions must not cross
// curl's C frames, so callbacks park them here and the call rethrows.
struct Transfer {
    Transfer(QIODevice& bodyDevice, const HttpProgress& progressCallbacks)
        : body(bodyDevice)
        , progress(progressCallbacks)
    {
    }

    CURL* handle = nullptr;
    QString sentUrl; // the location as handed to curl, encoded
    QIODevice& body;
    ProgressReporter progress;
    std::string statusLine; // of the last response read
    bool writeFailed = false;
    QString writeError;
    std::exception_ptr callbackError;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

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
    try {
        transfer->progress.update(responseCode(transfer->handle), expected, received);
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
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    return effective ? QString::fromUtf8(effective) : QString();
}

// "<what>: <url>", naming the redirect target too when there was one. The
// location is named as the caller gave it, not in its encoded form.
QString withLocation(const QString& what, const QString& url, const Transfer& transfer)
{
    const QString effective = effectiveUrl(transfer.handle);
    if (effective.isEmpty() || effective == transfer.sentUrl || effective == url) {
        return QStringLiteral("%1: %2").arg(what, url);
    }
    return QStringLiteral("%1: %2 (redirected to %3)").arg(what, url, effective);
}

HttpError statusError(long status, const Transfer& transfer, const QString& url)
{
    const QString reason = reasonPhrase(transfer.statusLine);
    const QString what = reason.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                          : QStringLiteral("HTTP %1 %2").arg(status).arg(reason);
    return HttpError(withLocation(what, url, transfer), static_cast<int>(status));
}

HttpError transferError(CURLcode result, const Transfer& transfer, const QString& url)
{
    const long status = responseCode(transfer.handle);
    if (transfer.writeFailed) {
        const QString what = QStringLiteral("Writing the downloaded data failed (%1)").arg(transfer.writeError);
        return HttpError(withLocation(what, url, transfer), static_cast<int>(status));
    }
    QString what = QString::fromUtf8(transfer.errorBuffer).trimmed();
    if (what.isEmpty()) {
        what = QString::fromUtf8(curl_easy_strerror(result));
    }
    return HttpError(withLocation(what, url, transfer), static_cast<int>(status));
}

void configure(
    CURL* handle, const HttpOptions& options, const QByteArray& url, Transfer& transfer, const QByteArray& caBundle)
{
    setOption(handle, CURLOPT_URL, url.constData());
    setOption(handle, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    // Threads and signals do not mix; curl's own time-outs then work without SIGALRM.
    setOption(handle, CURLOPT_NOSIGNAL, 1L);
    setOption(handle, CURLOPT_USERAGENT, "VazaZezaduz");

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
    if (options.lowSpeedSeconds > 0 && options.lowSpeedBytesPerSecond > 0) {
        setOption(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(options.lowSpeedBytesPerSecond));
        setOption(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.lowSpeedSeconds));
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
}

} // namespace

CurlHttpClient::CurlHttpClient(HttpOptions options)
    : m_options(std::move(options))
{
}

HttpResponse CurlHttpClient::get(const QString& url, QIODevice& body, const HttpProgress& progress)
{
    if (!body.isWritable()) {
        throw HttpError(QStringLiteral("Writing the downloaded data failed (not open for writing): %1").arg(url));
    }
    initCurlOnce();

    // curl keeps pointers to these until the handle is gone, so they are made first.
    // curl refuses a blank in a location, so a file name with one could never be fetched.
    const QString sentUrl = HttpClient::encodedLocation(url);
    const QByteArray urlBytes = sentUrl.toUtf8();
    const QByteArray caBundle = QFile::encodeName(m_options.caBundlePath);
    Transfer transfer(body, progress);
    const CurlEasy handle(curl_easy_init());
    if (!handle) {
        throw HttpError(QStringLiteral("The HTTP library could not start a transfer: %1").arg(url));
    }
    transfer.handle = handle.get();
    transfer.sentUrl = sentUrl;
    configure(handle.get(), m_options, urlBytes, transfer, caBundle);

    const CURLcode result = curl_easy_perform(handle.get());
    if (transfer.callbackError) {
        std::rethrow_exception(transfer.callbackError);
    }
    if (result == CURLE_HTTP_RETURNED_ERROR) {
        throw statusError(responseCode(handle.get()), transfer, url);
    }
    if (result != CURLE_OK) {
        throw transferError(result, transfer, url);
    }

    HttpResponse response;
    response.status = static_cast<int>(responseCode(handle.get()));
    // A redirect that could not be followed (no Location) is no download.
    if (!isSuccess(response.status)) {
        throw statusError(response.status, transfer, url);
    }
    curl_off_t contentLength = -1;
    curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
    response.contentLength = static_cast<qint64>(contentLength);

    // The last counters may arrive after curl's last progress call.
    curl_off_t received = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_SIZE_DOWNLOAD_T, &received);
    transfer.progress.update(response.status, contentLength, received);
    transfer.progress.finish();
    return response;
}

QString CurlHttpClient::getText(const QString& url)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    get(url, buffer);
    buffer.close();
    // The decoder drops a leading byte-order mark, which would hide the first character.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

} // namespace vz
