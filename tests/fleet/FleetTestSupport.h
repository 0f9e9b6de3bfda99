#pragma once

#include "fleet/Report.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vz::test {

// The query of a report as the program sends it: blanks as %20, the digest
// over the unescaped text.
inline QByteArray reportQuery(const QString& customer, const QString& message)
{
    const QByteArray text = (QLatin1Char('[') + customer + QStringLiteral("] ") + message).toUtf8();
    return "txt=" + text.toPercentEncoding("[]:,.-")
        + "&mid=" + QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// A customer's whole run in which `module` reaches `version` (or fails it).
inline QList<fleet::Report> runReports(
    const QString& customer, const QDateTime& start, qint32 module, const QString& version, bool fails)
{
    const QString m = QString::number(module);
    QStringList messages {QStringLiteral("New version: offered modulid: %1, version: %2").arg(m, version),
        QStringLiteral("New version: start - system check"), QStringLiteral("New version: files download")};
    messages << (fails ? QStringLiteral("New version: modulid: %1 not installed, version: %2").arg(m, version)
                       : QStringLiteral("New version: updated modulid: %1, new version: %2").arg(m, version));
    messages << QStringLiteral("New version: db and reports update skiped. no new db updates")
             << QStringLiteral("New version: end");
    QList<fleet::Report> reports;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        reports.append({0, start.addSecs(i), QStringLiteral("127.0.0.1"), customer, messages.at(i)});
    }
    return reports;
}

} // namespace vz::test
