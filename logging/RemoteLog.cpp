/*
 * Turns a progress message into a request address and has the queue's worker ask for it until the
 * script's answer counts as acknowledged. Both entry points build the address on the calling
 * thread, so a CONFIG error surfaces there, and then queue deliver: SendRemoteLog waits for its
 * result, postRemoteLog goes on and tells only of drops. The static helpers build the address and
 * judge the answer without using any member.
 */
#include "logging/RemoteLog.h"

#include "config/Parameters.h"
#include "platform/http/HttpClient.h"
#include "support/MessageDigest5.h"

#include <chrono>
#include <exception>
#include <string_view>
#include <thread>

namespace vz {

QString ParametersRemoteLogSource::ReadUpdateFileUrl()
{
    return m_parameters.ReadUpdateFileUrl();
}

QString ParametersRemoteLogSource::ReadCustomerId()
{
    return m_parameters.ReadCustomerId();
}

RemoteLog::RemoteLog(RemoteLogSource& source, ClientFactory newClient, Sleep sleep, std::size_t queueCapacity)
    : m_source(source)
    , m_newClient(std::move(newClient))
    , m_sleep(std::move(sleep))
    , m_queue(queueCapacity)
{
}

QString RemoteLog::addressFor(const QString& message)
{
    // Both reads may throw when the CONFIG database cannot be opened; that
    // error is the caller's.
    const QString updateFileUrl = m_source.ReadUpdateFileUrl();
    // With no location stored the customer id is not read, and the empty address makes both
    // callers stop before the queue.
    if (updateFileUrl.isEmpty()) {
        return {};
    }
    const QString customerId = m_source.ReadCustomerId();
    return reportAddress(updateFileUrl, customerId, message);
}

bool RemoteLog::SendRemoteLog(const QString& message)
{
    const QString address = addressFor(message);
    if (address.isEmpty()) {
        return false;
    }
    bool acknowledged = false;
    // The captured references to locals hold because postAndWait returns only after the delivery
    // has run. When the queue is ending it refuses the delivery, and acknowledged stays false.
    m_queue.postAndWait([this, &address, &acknowledged] { acknowledged = deliver(address); });
    return acknowledged;
}

void RemoteLog::postRemoteLog(const QString& message)
{
    const QString address = addressFor(message);
    if (address.isEmpty()) {
        return;
    }
    // The address is captured by value, since this call may return before the worker gets to the
    // delivery.
    const RemoteLogQueue::Posted posted = m_queue.post([this, address] { deliver(address); });
    if (!m_dropNotice) {
        return;
    }
    // The count includes the current drop, so 1 marks the start of a streak and later drops stay
    // silent. If 5 are dropped, the first gives this notice and the next accepted report gives the
    // other one, with 5 as its number.
    if (!posted.accepted && posted.droppedInARow == 1) {
        m_dropNotice(QStringLiteral("Web log ne prima izveštaje: %1 izveštaja provere čeka na slanje; novi izveštaji "
                                    "provere se ne šalju dok se red ne isprazni.")
                         .arg(m_queue.capacity()),
            TLogKind::lkError);
    } else if (posted.accepted && posted.droppedInARow > 0) {
        m_dropNotice(
            QStringLiteral("Web log ponovo prima izveštaje provere; nije poslato: %1.").arg(posted.droppedInARow),
            TLogKind::lkInfo);
    }
}

// Each unacknowledged answer is followed by a pause, so three of them take 1500 ms of pauses. An
// exception leaves the loop without another request; it has to be caught here because the worker's
// serve has no handler, and one escaping a thread ends the program.
bool RemoteLog::deliver(const QString& address) const
{
    bool acknowledged = false;
    try {
        const std::unique_ptr<HttpClient> client = m_newClient();
        for (int request = 0; request < MaxRequests && !acknowledged; ++request) {
            acknowledged = isAcknowledged(client->getText(address));
            if (!acknowledged) {
                m_sleep(RetryPauseMs);
            }
        }
    } catch (const std::exception&) {
        // Unreachable server, broken connection or error status: the report is lost.
    }
    return acknowledged;
}

QString RemoteLog::scriptAddress(const QString& updateFileUrl)
{
    static const QString updateFile = QStringLiteral("/update/update.txt");
    QString folder = updateFileUrl;
    const qsizetype at = folder.indexOf(updateFile, 0, Qt::CaseSensitive);
    // For example "h/update/update.txt" becomes "h/logs/writelogfile.php"; a location without that
    // part just gets the script name appended.
    if (at >= 0) {
        folder.replace(at, updateFile.size(), QStringLiteral("/logs/"));
    }
    return folder + QStringLiteral("writelogfile.php");
}

QString RemoteLog::ReportText(const QString& customerId, const QString& message)
{
    return QStringLiteral("[") + customerId + QStringLiteral("] ") + message;
}

QString RemoteLog::reportAddress(const QString& updateFileUrl, const QString& customerId, const QString& message)
{
    const QString text = ReportText(customerId, message);
    QString script = scriptAddress(updateFileUrl);
    // Only blanks are encoded in the location, because its own separators must keep their meaning;
    // the report text goes through escapeQueryText instead.
    script.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return HttpClient::withScheme(
        script + QStringLiteral("?txt=") + escapeQueryText(text) + QStringLiteral("&mid=") + GetTextDigest(text));
}

QString RemoteLog::escapeQueryText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray escaped;
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        // A plain char may be negative from 0x80 on, while the range test and the hex conversion
        // need 0 to 255.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = byte > 0x20 && byte < 0x7F && std::string_view("%&#+=?").find(c) == std::string_view::npos;
        if (plain) {
            escaped.append(c);
        } else {
            escaped.append('%');
            // The padding keeps two digits for small values: a line feed gives %0A, not %A. The
            // letter č is the two bytes C4 8D and gives %C4%8D.
            escaped.append(QByteArray::number(byte, 16).rightJustified(2, '0').toUpper());
        }
    }
    return QString::fromLatin1(escaped);
}

bool RemoteLog::isAcknowledged(const QString& answer)
{
    // The emptiness test comes first because front() needs a character. "0" is acknowledged, "OK"
    // is not.
    return !answer.isEmpty() && answer.front() >= QLatin1Char('0') && answer.front() <= QLatin1Char('9');
}

void RemoteLog::blockingSleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace vz
