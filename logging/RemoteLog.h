#pragma once

#include "logging/RemoteLogQueue.h"
#include "logging/TLogKind.h"

#include <QString>

#include <functional>
#include <memory>

namespace vz {

class HttpClient;
class Parameters;

// The two CONFIG parameters a report needs, read anew for every report. A
// CONFIG database that cannot be opened throws; a missing row reads as empty.
class RemoteLogSource {
public:
    virtual ~RemoteLogSource() = default;
    virtual QString ReadUpdateFileUrl() = 0;
    virtual QString ReadCustomerId() = 0;

protected:
    RemoteLogSource() = default;
    RemoteLogSource(const RemoteLogSource&) = default;
    RemoteLogSource& operator=(const RemoteLogSource&) = default;
};

// The program's source: the parameter reads of Parameters.
class ParametersRemoteLogSource final : public RemoteLogSource {
public:
    explicit ParametersRemoteLogSource(Parameters& parameters)
        : m_parameters(parameters)
    {
    }
    QString ReadUpdateFileUrl() override;
    QString ReadCustomerId() override;

private:
    Parameters& m_parameters;
};

// Best-effort reports of the run's progress to the web log script beside the
// update description file: "<folder>/logs/writelogfile.php?txt=...&mid=...".
// Shows nothing, logs nothing, keeps nothing between reports.
class RemoteLog {
public:
    // A fresh client for every report, released when the report ends, so a
    // report never touches the client of a download shown in the update list.
    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;
    // Blocks for the given milliseconds (the pause between a report's requests, on the queue's worker).
    using Sleep = std::function<void(int ms)>;

    static constexpr int MaxRequests = 3;
    static constexpr int RetryPauseMs = 500;

    // Told, on the posting thread, when posted reports begin to be dropped
    // and when they are taken again: one entry each, never one per report.
    using DropNotice = std::function<void(const QString& text, TLogKind kind)>;

    explicit RemoteLog(RemoteLogSource& source, ClientFactory newClient, Sleep sleep = &RemoteLog::blockingSleep,
        std::size_t queueCapacity = RemoteLogQueue::DefaultCapacity);

    // Set before the first report.
    void setDropNotice(DropNotice notice) { m_dropNotice = std::move(notice); }

    // Sends one report and returns when it is over, after every report handed
    // in before it. True when the script acknowledged it. Network and HTTP
    // errors end the report at once with false; only the CONFIG read's error
    // reaches the caller.
    bool SendRemoteLog(const QString& message);
    // The same report, handed to the queue without waiting for the script:
    // for a caller on the window's thread (the check's reports). The CONFIG
    // read still happens here and its error reaches the caller. While the
    // queue is full the report is dropped; the drop notice hears of it.
    void postRemoteLog(const QString& message);

    // "<url with the first /update/update.txt replaced by /logs/>writelogfile.php"
    static QString scriptAddress(const QString& updateFileUrl);
    // "[<customer id>] <message>"
    static QString ReportText(const QString& customerId, const QString& message);
    // The whole request address: the script address, "?txt=" and the escaped
    // report text, "&mid=" and the digest of the unescaped report text; every
    // blank as "%20" and a location without a scheme prefixed with "http://".
    static QString reportAddress(const QString& updateFileUrl, const QString& customerId, const QString& message);
    // The report text as it goes into the query: blanks as "%20" and, so that
    // no text can change the query's shape or break the request line, also
    // "%", "&", "#", "+", "=", "?", control characters and every non-ASCII
    // character (as its UTF-8 bytes) percent-encoded. Everything else stays.
    static QString escapeQueryText(const QString& text);
    // An answer counts as acknowledged when it begins with a decimal digit.
    static bool isAcknowledged(const QString& answer);

    static void blockingSleep(int ms);

private:
    // The report's whole address, or empty when no location is stored.
    QString addressFor(const QString& message);
    // The requests of one report, on the queue's worker.
    bool deliver(const QString& address) const;

    RemoteLogSource& m_source;
    ClientFactory m_newClient;
    Sleep m_sleep;
    DropNotice m_dropNotice;
    // Last, so it delivers what is pending while the rest still exists.
    RemoteLogQueue m_queue;
};

} // namespace vz
