#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vz::fleet {

// The customer and the message of one report, taken from the query of a
// request to the web log script: "txt=[<customer>] <message>&mid=<md5 of txt>".
struct ReportText {
    QString customer;
    QString message;
};

enum class QueryVerdict { Accepted, NoText, DigestMismatch };

struct ParsedQuery {
    QueryVerdict verdict = QueryVerdict::NoText;
    ReportText text;
};

// Longest query read; the program's reports are a few hundred bytes.
constexpr qsizetype MaxQueryBytes = 8 * 1024;

// `query`: the raw query string, still percent-encoded. Pure and linear.
ParsedQuery parseReportQuery(const QByteArray& query);
// "[7] New version: end" -> customer "7", message "New version: end"; text
// without the brackets keeps an empty customer and the whole text.
ReportText splitReportText(const QString& text);

// One line of the reports log the nginx site writes:
// `<time ISO 8601> <address> "<request uri>"`.
struct LoggedRequest {
    QDateTime at;
    QString source;
    QByteArray query;
};
std::optional<LoggedRequest> parseNginxReportLine(const QByteArray& line);

} // namespace vz::fleet
