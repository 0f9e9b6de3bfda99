#pragma once

#include "fleet/FleetPage.h"
#include "fleet/FleetStore.h"
#include "fleet/ReportQuery.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>

#include <atomic>
#include <mutex>

namespace vz::fleet {

// Takes one request of the web log script: checks its digest, holds back a
// flood from one address, stores the report, and gives the answer. Every
// answer begins with a digit, so no installation repeats a report that was
// decided on; only a report that could not be stored gets an answer without
// one, so that the installation tries again. Safe from any thread.
class ReportIntake {
public:
    ReportIntake(FleetStore& store, int floodCapPerHour);

    QByteArray take(const QByteArray& query, const QString& source, const QDateTime& at);
    // Reads an nginx reports log in once; the log's first line names it, so
    // a rotated log with new content is read again and the same log is not.
    // Gives the number of reports stored.
    qint64 importNginxLog(const QString& path);

    IntakeCounts counts() const;

private:
    bool withinCap(const QString& source, const QDateTime& at);

    FleetStore& m_store;
    const int m_cap;
    std::mutex m_mutex;
    qint64 m_hour = -1;
    QHash<QString, int> m_perSource; // this hour's reports per address
    std::atomic<qint64> m_flood {0};
    std::atomic<qint64> m_badDigest {0};
};

} // namespace vz::fleet
