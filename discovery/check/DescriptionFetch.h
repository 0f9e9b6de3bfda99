#pragma once

#include "discovery/TrustPolicy.h"
#include "platform/http/HttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace vz {

// What the check asks of the server: the description (conditionally, with
// the validators of the last one read in full) and, for a signed
// installation, its signature.
struct DescriptionRequest {
    QString location;
    HttpRequest conditions;
    bool withSignature = false;
    QString signatureLocation;
    // The validators of the signature last read in full; sent when the
    // description itself is answered 304, so a renewed signature is seen.
    HttpRequest signatureConditions;
    // Installations with a root key: the key list beside the description,
    // asked at every check with the validators of the last one accepted.
    bool withKeyList = false;
    QString keyListLocation;
    HttpRequest keyListConditions;
};

// The server's answers, as plain values that may cross threads.
struct FetchedDescription {
    enum class Outcome { Received, NotModified, Empty, TooLarge, Failed };
    Outcome outcome = Outcome::Failed;
    QByteArray bytes; // Received
    QString etag; // Received: the validators to send next time
    QString lastModified;
    QString error; // TooLarge, Failed, or signatureError's text
    int status = 0; // Failed: the HTTP status, 0 without an answer
    QString retryAfter; // Failed: the answer's Retry-After
    bool tooSlow = false; // Failed: broken off for its speed
    QDateTime serverDate; // the description answer's Date; invalid without one
    // withSignature and Received only: the envelope, or a failed transfer.
    // Also with NotModified: then a 304 of the signature leaves it NotModified.
    FetchedEnvelope envelope;
    bool signatureFailed = false; // the signature's or the key list's transfer failed; `error` says why
    bool signatureNotModified = false;
    QString signatureEtag; // the signature's validators, for the next check
    QString signatureLastModified;
    // withKeyList: the key list, as the envelope; NotModified leaves it empty.
    FetchedEnvelope keyList;
    bool keyListNotModified = false;
    QString keyListEtag;
    QString keyListLastModified;
};

// Runs on any thread; reads into memory only (bounded), so nothing is left
// on disk whatever happens.
FetchedDescription fetchDescription(HttpClient& http, const DescriptionRequest& request);

// Runs fetchDescription on a thread of its own with one HTTP client kept for
// the life of the fetcher, and hands the result back on the owner's thread by
// a queued signal. One fetch at a time.
class DescriptionFetcher : public QObject {
    Q_OBJECT

public:
    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;

    explicit DescriptionFetcher(ClientFactory newClient, QObject* parent = nullptr);
    // Breaks off a fetch in progress and waits for its thread.
    ~DescriptionFetcher() override;
    DescriptionFetcher(const DescriptionFetcher&) = delete;
    DescriptionFetcher& operator=(const DescriptionFetcher&) = delete;

    bool busy() const { return m_busy; }
    // False when a fetch is outstanding or the fetcher was stopped.
    bool start(const DescriptionRequest& request);
    // Breaks off the fetch in progress, waits for the thread, and delivers
    // nothing more.
    void stop();

signals:
    void fetched(const vz::FetchedDescription& result);

private:
    ClientFactory m_newClient;
    std::unique_ptr<HttpClient> m_client;
    QThread m_thread;
    // Lives on m_thread; deleted here once the thread has ended.
    std::unique_ptr<QObject> m_worker;
    bool m_busy = false;
    bool m_stopped = false;
};

} // namespace vz

Q_DECLARE_METATYPE(vz::FetchedDescription)
