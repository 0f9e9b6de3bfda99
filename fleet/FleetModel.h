#pragma once

#include "fleet/Report.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace vz::fleet {

// One module version as published: the unit of rollout and of the stop rule.
struct ReleaseKey {
    qint32 module = 0;
    QString version;
    friend bool operator<(const ReleaseKey& a, const ReleaseKey& b)
    {
        return a.module != b.module ? a.module < b.module : a.version < b.version;
    }
    friend bool operator==(const ReleaseKey& a, const ReleaseKey& b)
    {
        return a.module == b.module && a.version == b.version;
    }
    friend size_t qHash(const ReleaseKey& key, size_t seed = 0) { return qHashMulti(seed, key.module, key.version); }
};

// Counts are of distinct customers, never of reports: a customer that runs
// three times is one installation.
struct ReleaseStats {
    ReleaseKey key;
    QSet<QString> offered;
    QSet<QString> started;
    QSet<QString> finished;
    QSet<QString> failed;
    QSet<QString> stuck;
    QMap<QString, int> failedAtStage; // stage -> customers
    QMap<QString, int> failureTexts; // reported text -> reports
    QList<QDateTime> finishedAt; // first finish of each customer, ascending
};

struct CustomerState {
    QString customer;
    QString source;
    QDateTime lastReport;
    QDateTime lastRunStart;
    QString lastStage;
    QString outcome; // as shown: "završeno", "neuspešno", "u toku", "zaglavljeno", "bez pokretanja"
    QMap<qint32, QString> versions; // module -> last reported version
    QString programVersion; // from the inventory report
};

// What the fleet view shows, folded from the reports in order of arrival.
class FleetModel {
public:
    // A run with no end after `stuckAfterSecs` is stuck.
    FleetModel(const QList<Report>& reports, const QDateTime& now, qint64 stuckAfterSecs);

    const QMap<ReleaseKey, ReleaseStats>& releases() const { return m_releases; }
    const QMap<QString, CustomerState>& customers() const { return m_customers; }
    qsizetype reportCount() const { return m_reportCount; }
    qsizetype sourceCount() const { return m_sources.size(); }
    QDateTime firstReport() const { return m_first; }

    // Stage names of the run, as the reports name them.
    static const QStringList& stages();

private:
    struct Run {
        QDateTime start;
        QDateTime lastReport;
        QString stage;
        bool ended = false;
        bool failed = false;
        QSet<ReleaseKey> touched; // finished or failed in this run
    };
    void fold(const Report& report);
    void finishPackages(const QString& customer, const Run& run, const QDateTime& at);
    void failRelease(const QString& customer, const ReleaseKey& key, const QString& text, const Run& run);

    QMap<ReleaseKey, ReleaseStats> m_releases;
    QMap<QString, CustomerState> m_customers;
    QMap<QString, Run> m_runs; // the last run of each customer
    QMap<QString, QSet<ReleaseKey>> m_pending; // offered to the customer, not finished yet
    QSet<QString> m_sources;
    qsizetype m_reportCount = 0;
    QDateTime m_first;
};

} // namespace vz::fleet
