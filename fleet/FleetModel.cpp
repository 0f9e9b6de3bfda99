/*
 * Replays the customers' text reports to work out how each release spreads and how each customer's
 * last run stands. An offer puts a release in the customer's pending set, the first stage opens a
 * run and counts the pending releases as started, and later messages finish or fail them. Once all
 * reports are folded, the constructor names the outcomes, marks stuck releases and sorts the
 * finish times. The order of the reports matters, because each message is read against the run and
 * the pending set that earlier ones left.
 */
#include "fleet/FleetModel.h"

#include <QRegularExpression>

#include <algorithm>

namespace vz::fleet {

namespace {

constexpr QLatin1StringView Prefix("New version: ");
// The echo of the first stage that a resident program sends when its run is
// over comes within this time after the end; it starts no run.
constexpr qint64 ResidentEchoSecs = 120;

// Like the patterns below, compiled once at the first call and anchored at both ends, so a message
// with other text around it does not match.
const QRegularExpression& offeredPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^offered modulid: (\\d+), version: ([0-9.]+)$"));
    return pattern;
}
const QRegularExpression& updatedPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^updated modulid: (\\d+), new version: ([0-9.]+)$"));
    return pattern;
}
const QRegularExpression& notInstalledPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^modulid: (\\d+) not installed, version: ([0-9.]+)$"));
    return pattern;
}
// Matched against the whole message, while the other patterns get the text after Prefix.
const QRegularExpression& inventoryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^Inventory: program ([0-9.]+); modules (.*)$"));
    return pattern;
}

} // namespace

// The order counts: fold() takes index 0 as the start of a run and the last name as its end.
const QStringList& FleetModel::stages()
{
    static const QStringList names {QStringLiteral("start - system check"), QStringLiteral("files download"),
        QStringLiteral("db update"), QStringLiteral("reports update"), QStringLiteral("end")};
    return names;
}

FleetModel::FleetModel(const QList<Report>& reports, const QDateTime& now, qint64 stuckAfterSecs)
{
    for (const Report& report : reports) {
        fold(report);
    }
    for (auto it = m_customers.begin(); it != m_customers.end(); ++it) {
        const auto run = m_runs.constFind(it.key());
        // A customer that sent only offers, inventories or texts without the prefix has no run.
        if (run == m_runs.cend()) {
            it->outcome = QStringLiteral("bez pokretanja");
            continue;
        }
        // The limit itself is still in time: with 7200, a run silent for 7200 seconds is in
        // progress and one silent for 7201 is stuck.
        const bool stuck = !run->ended && run->lastReport.secsTo(now) > stuckAfterSecs;
        // Failure outranks the end, so a run that reached its last stage after a failed module
        // shows as failed. A failed run that then went silent shows the same, yet its open
        // releases are still counted as stuck below.
        it->outcome = run->failed ? QStringLiteral("neuspešno")
            : run->ended          ? QStringLiteral("završeno")
            : stuck               ? QStringLiteral("zaglavljeno")
                                  : QStringLiteral("u toku");
        if (stuck) {
            for (const ReleaseKey& key : m_pending.value(it.key())) {
                ReleaseStats& stats = m_releases[key];
                // A release first offered after the run began has no start for this customer and
                // is not held against the run.
                if (stats.started.contains(it.key()) && !stats.finished.contains(it.key())
                    && !stats.failed.contains(it.key())) {
                    stats.stuck.insert(it.key());
                }
            }
        }
    }
    for (ReleaseStats& stats : m_releases) {
        std::sort(stats.finishedAt.begin(), stats.finishedAt.end());
    }
}

void FleetModel::failRelease(const QString& customer, const ReleaseKey& key, const QString& text, const Run& run)
{
    ReleaseStats& stats = m_releases[key];
    stats.key = key;
    // The customer is counted once, at the stage of its first failure, but the text at each call:
    // the same failure reported twice gives 1 in failedAtStage and 2 in failureTexts. "?" stands
    // for a failure with no stage seen before it.
    if (!stats.failed.contains(customer)) {
        stats.failed.insert(customer);
        stats.failedAtStage[run.stage.isEmpty() ? QStringLiteral("?") : run.stage] += 1;
    }
    stats.failureTexts[text] += 1;
}

void FleetModel::finishPackages(const QString& customer, const Run& run, const QDateTime& at)
{
    // A documents package reports no version of its own: a run that ends
    // without its failure has installed it.
    const QSet<ReleaseKey> pending = m_pending.value(customer);
    // Walks a copy, because the loop takes entries out of m_pending.
    for (const ReleaseKey& key : pending) {
        // Modules other than 99 and 100 need their own update message. A release touched in this
        // run already has its result, so a reported failure is not turned into a finish.
        if ((key.module != 99 && key.module != 100) || run.touched.contains(key)) {
            continue;
        }
        ReleaseStats& stats = m_releases[key];
        // No recorded start means that no run has begun since the offer, so this end proves
        // nothing about the release.
        if (!stats.started.contains(customer) || stats.failed.contains(customer)) {
            continue;
        }
        if (!stats.finished.contains(customer)) {
            stats.finished.insert(customer);
            stats.finishedAt << at;
        }
        m_pending[customer].remove(key);
        m_customers[customer].versions[key.module] = key.version;
    }
}

void FleetModel::fold(const Report& report)
{
    ++m_reportCount;
    // Imported history may arrive after newer reports.
    if (!m_first.isValid() || report.receivedAt < m_first) {
        m_first = report.receivedAt;
    }
    m_sources.insert(report.source);
    const QString& who = report.customer;
    CustomerState& customer = m_customers[who];
    customer.customer = who;
    customer.source = report.source;
    customer.lastReport = report.receivedAt;

    const QString& message = report.message;
    // An inventory tells what is installed, not how it got there, so releases, runs and pending
    // offers stay as they are.
    if (const QRegularExpressionMatch inventory = inventoryPattern().match(message); inventory.hasMatch()) {
        customer.programVersion = inventory.captured(1);
        for (const QString& pair : inventory.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = pair.trimmed().split(QLatin1Char('='));
            if (parts.size() == 2) {
                customer.versions[parts.at(0).toInt()] = parts.at(1);
            }
        }
        return;
    }
    if (!message.startsWith(Prefix)) {
        return;
    }
    const QString rest = message.mid(Prefix.size());
    // An offer comes from the check, outside any run.
    if (const QRegularExpressionMatch offered = offeredPattern().match(rest); offered.hasMatch()) {
        const ReleaseKey key {offered.captured(1).toInt(), offered.captured(2)};
        ReleaseStats& stats = m_releases[key];
        stats.key = key;
        stats.offered.insert(who);
        m_pending[who].insert(key);
        return;
    }
    // Creates the run if there is none, so a customer whose first stage never arrived still gets
    // an outcome.
    Run& run = m_runs[who];
    const qsizetype stage = stages().indexOf(rest);
    if (stage == 0) {
        // After an end at 12:00:00, a first stage at 12:02:00 is ignored and one at 12:02:01 opens
        // a new run. The return comes before run.lastReport changes, so an echo cannot prolong the
        // window.
        if (run.ended && run.lastReport.secsTo(report.receivedAt) <= ResidentEchoSecs) {
            return;
        }
        // Clears the failed and touched marks, so that the outcome describes the last run alone.
        run = Run {};
        run.start = report.receivedAt;
        run.lastReport = report.receivedAt;
        run.stage = rest;
        customer.lastRunStart = report.receivedAt;
        customer.lastStage = rest;
        // The stage message names no release, so whatever the customer has pending counts as
        // started.
        for (const ReleaseKey& key : m_pending.value(who)) {
            m_releases[key].started.insert(who);
        }
        return;
    }
    // A report with the prefix that gets this far shows the run is alive, even if its text is not
    // recognised below.
    run.lastReport = report.receivedAt;
    if (stage > 0) {
        run.stage = rest;
        customer.lastStage = rest;
        if (rest == stages().last()) {
            run.ended = true;
            finishPackages(who, run, report.receivedAt);
        }
        return;
    }
    if (const QRegularExpressionMatch updated = updatedPattern().match(rest); updated.hasMatch()) {
        const ReleaseKey key {updated.captured(1).toInt(), updated.captured(2)};
        ReleaseStats& stats = m_releases[key];
        stats.key = key;
        if (!stats.finished.contains(who)) {
            stats.finished.insert(who);
            stats.finishedAt << report.receivedAt;
        }
        // Added even when no offer or start was seen, so that finished customers are always among
        // the started ones.
        stats.started.insert(who);
        m_pending[who].remove(key);
        run.touched.insert(key);
        customer.versions[key.module] = key.version;
        return;
    }
    if (const QRegularExpressionMatch failed = notInstalledPattern().match(rest); failed.hasMatch()) {
        const ReleaseKey key {failed.captured(1).toInt(), failed.captured(2)};
        run.failed = true;
        // Keeps the end of the run from counting this release as installed, and a later break-off
        // from failing it again.
        run.touched.insert(key);
        m_releases[key].started.insert(who);
        failRelease(who, key, message, run);
        return;
    }
    if (rest.startsWith(QLatin1String("files download broken off"))) {
        // The run ended in the middle: every release it still had to install failed with it.
        run.failed = true;
        // An ended run is not taken for stuck later on.
        run.ended = true;
        for (const ReleaseKey& key : m_pending.value(who)) {
            if (!run.touched.contains(key)) {
                failRelease(who, key, message, run);
            }
        }
    }
}

} // namespace vz::fleet
