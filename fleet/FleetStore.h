#pragma once

#include "fleet/Report.h"
#include "fleet/SqlDatabase.h"

#include <QList>

#include <memory>
#include <mutex>

namespace vz::fleet {

struct StoppedRelease {
    qint32 module = 0;
    QString version;
    QDateTime stoppedAt;
    QString reason;
};

// The reports and what the service decided about them, on either database,
// with one schema and one set of statements. Safe to call from any thread.
class FleetStore {
public:
    // Creates the tables when they are missing.
    explicit FleetStore(std::unique_ptr<SqlDatabase> database);

    void add(const Report& report);
    // All in one transaction: all stored or none.
    void addAll(const QList<Report>& reports);
    // In order of arrival.
    QList<Report> reports() const;
    qint64 reportCount() const;

    // Whether a log of old reports (named by the caller) was read in already.
    bool imported(const QString& name) const;
    void markImported(const QString& name);

    // True when the release was not stopped before.
    bool stop(const StoppedRelease& release);
    QList<StoppedRelease> stopped() const;

    QString kind() const { return m_db->kind(); }

private:
    void insert(const Report& report);

    std::unique_ptr<SqlDatabase> m_db;
    mutable std::mutex m_mutex;
};

} // namespace vz::fleet
