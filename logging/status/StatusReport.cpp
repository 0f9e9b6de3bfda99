/*
 * Turns the stored status record into one verdict and renders it as JSON or as text. The
 * constructor first settles whether a run recorded as running still has its process, then judges
 * once. Both outputs read those stored results and the same m_now, so they agree however late they
 * are called. A failed, refused or vanished last run outranks the last check, and a check counts
 * only while it is fresh.
 */
#include "logging/status/StatusReport.h"

#include <QJsonArray>

namespace vz {

namespace {

// A local QDateTime prints in ISO form without its zone, so the time is first given its fixed UTC
// offset: 14:00 at two hours ahead then ends in +02:00. An invalid time becomes null.
QJsonValue moment(const QDateTime& time)
{
    return time.isValid() ? QJsonValue(time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate))
                          : QJsonValue(QJsonValue::Null);
}

QString moduleLine(const StatusModule& module)
{
    // The number is right-aligned to 3 places and the name padded to 24 so that versions line up;
    // a longer name is not cut.
    QString line = QStringLiteral("  %1  %2  %3").arg(module.module, 3).arg(module.name, -24).arg(module.version);
    if (!module.date.isEmpty()) {
        line += QStringLiteral("  (%1)").arg(module.date);
    }
    return line.trimmed().isEmpty() ? QString() : line;
}

} // namespace

StatusReport::StatusReport(std::optional<StatusRecord> record, QString readError, const UnattendedPolicy& policy,
    QDateTime now, const std::function<bool(qint64 pid)>& isRunning)
    : m_record(std::move(record))
    , m_readError(std::move(readError))
    , m_policy(policy)
    , m_now(std::move(now))
{
    // isRunning is asked only about a run recorded as running; for any other record both flags
    // stay false.
    if (m_record && m_record->lastRun && m_record->lastRun->result == StatusRun::Result::Running) {
        m_runInProgress = isRunning(m_record->lastRun->pid);
        m_runVanished = !m_runInProgress;
    }
    // Must follow the flags, because judge() reads both.
    m_code = judge();
}

QString StatusReport::codeWord(Code code)
{
    switch (code) {
    case UpToDate:
        return QStringLiteral("up-to-date");
    case UpdatesOffered:
        return QStringLiteral("updates-offered");
    case LastRunFailed:
        return QStringLiteral("last-run-failed");
    case CannotTell:
        return QStringLiteral("cannot-tell");
    }
    return {};
}

// The first test that applies decides: no record, a bad run, a run in progress, no check, a failed
// or stale check, then the offer. Reordering the tests changes the verdict.
StatusReport::Code StatusReport::judge() const
{
    if (!m_record) {
        return CannotTell;
    }
    if (m_record->lastRun) {
        const StatusRun& run = *m_record->lastRun;
        // A failed run holds the verdict until a later run has ended well.
        if (m_runVanished || run.result == StatusRun::Result::Failed || run.result == StatusRun::Result::Refused) {
            return LastRunFailed;
        }
        // A live run counts as updates still on offer, even when no check is recorded.
        if (m_runInProgress) {
            return UpdatesOffered;
        }
    }
    if (!m_record->lastCheck) {
        return CannotTell;
    }
    const StatusCheck& check = *m_record->lastCheck;
    // A check older than three intervals says nothing of today's offer.
    const qint64 staleSecs = qint64 {m_policy.checkIntervalMinutes} * 60 * 3 + 300;
    // With a 60-minute interval staleSecs is 60 * 60 * 3 + 300 = 11100, so a check is too old from
    // 11101 seconds on. A check time later than m_now gives a negative age and is not stale.
    if (check.result == StatusCheck::Result::Failed || !check.time.isValid() || check.time.secsTo(m_now) > staleSecs) {
        return CannotTell;
    }
    // The offer a run installed after the check is no longer offered.
    const bool installedSince = m_record->lastRun && m_record->lastRun->result == StatusRun::Result::Succeeded
        && m_record->lastRun->start >= check.time;
    // A check at 10:00 with an offer and a successful run started at 10:05 give UpToDate; a new
    // offer at 11:00 gives UpdatesOffered. The run's start is compared, so a run begun before the
    // check leaves the offer standing even if it ended later.
    return check.result == StatusCheck::Result::UpdatesOffered && !installedSince ? UpdatesOffered : UpToDate;
}

QJsonObject StatusReport::toJson() const
{
    QJsonObject object = m_record
        ? m_record->toJson()
        : QJsonObject {{QStringLiteral("format"), QString::fromLatin1(StatusRecord::Format)},
            {QStringLiteral("version"), StatusRecord::Version}, {QStringLiteral("installed"), QJsonArray()},
            {QStringLiteral("lastCheck"), QJsonValue::Null}, {QStringLiteral("lastRun"), QJsonValue::Null}};
    // toObject() returns a copy, so the changed run has to be inserted again. The change touches
    // the output alone; m_record keeps the result as recorded.
    if (m_runVanished) {
        QJsonObject run = object.value(QStringLiteral("lastRun")).toObject();
        run.insert(QStringLiteral("result"), QStringLiteral("interrupted"));
        object.insert(QStringLiteral("lastRun"), run);
    }
    object.insert(QStringLiteral("now"), moment(m_now));
    object.insert(QStringLiteral("runInProgress"), m_runInProgress);
    if (m_policy.window) {
        // While the window is open, start stays invalid and comes out as null; otherwise start and
        // end both belong to the next opening. The last dereference needs endOfCurrent to count
        // the moment nextStart returns as inside the window.
        const std::optional<QDateTime> openUntil = m_policy.window->endOfCurrent(m_now);
        const QDateTime start = openUntil ? QDateTime() : m_policy.window->nextStart(m_now);
        const QDateTime end = openUntil ? *openUntil : *m_policy.window->endOfCurrent(start);
        object.insert(QStringLiteral("nextWindow"),
            QJsonObject {{QStringLiteral("window"), m_policy.window->text()},
                {QStringLiteral("open"), openUntil.has_value()}, {QStringLiteral("start"), moment(start)},
                {QStringLiteral("end"), moment(end)}});
    } else {
        object.insert(QStringLiteral("nextWindow"), QJsonValue::Null);
    }
    object.insert(QStringLiteral("verdict"), codeWord(m_code));
    object.insert(QStringLiteral("exitCode"), static_cast<int>(m_code));
    object.insert(
        QStringLiteral("error"), m_readError.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(m_readError));
    return object;
}

QString StatusReport::toText(const RegionalSettings& regional) const
{
    QStringList lines;
    // An invalid time, such as the end of a run still going, shows as a dash.
    const auto when = [&regional](const QDateTime& time) {
        return time.isValid() ? regional.formatDateTime(time) : QStringLiteral("-");
    };
    if (!m_readError.isEmpty()) {
        lines << m_readError;
    }
    if (!m_record) {
        lines << QStringLiteral("Nema zapisa o proverama i ažuriranjima (servis još nije radio).");
    } else {
        lines << QStringLiteral("Instalirani moduli:");
        for (const StatusModule& module : m_record->installed) {
            lines << moduleLine(module);
        }
        if (const std::optional<StatusCheck>& check = m_record->lastCheck) {
            const QString result = check->result == StatusCheck::Result::UpToDate ? QStringLiteral("nema novih verzija")
                : check->result == StatusCheck::Result::UpdatesOffered ? QStringLiteral("ponuđene su nove verzije")
                                                                       : QStringLiteral("nije uspela");
            lines << QStringLiteral("Poslednja provera: %1, %2").arg(when(check->time), result);
            if (!check->message.isEmpty()) {
                lines << QStringLiteral("  ") + check->message;
            }
            for (const StatusModule& module : check->offered) {
                lines << moduleLine(module);
            }
        } else {
            lines << QStringLiteral("Poslednja provera: nije bilo provere.");
        }
        if (const std::optional<StatusRun>& run = m_record->lastRun) {
            // Running is the case left over, and m_runInProgress splits it into a run still going
            // and one whose process has gone.
            QString result = run->result == StatusRun::Result::Succeeded ? QStringLiteral("uspešno")
                : run->result == StatusRun::Result::Failed               ? QStringLiteral("sa greškama")
                : run->result == StatusRun::Result::Refused              ? QStringLiteral("nije pokrenuto")
                : m_runInProgress                                        ? QStringLiteral("u toku")
                                                                         : QStringLiteral("prekinuto");
            lines << QStringLiteral("Poslednje ažuriranje (%1, %2): %3 - %4, %5")
                         .arg(run->by, run->id, when(run->start), when(run->end), result);
            if (!run->message.isEmpty()) {
                lines << QStringLiteral("  ") + run->message;
            }
            for (const StatusStage& stage : run->stages) {
                const QString outcome = stage.outcome == StatusStage::Outcome::Ok ? QStringLiteral("u redu")
                    : stage.outcome == StatusStage::Outcome::Failed               ? QStringLiteral("greška")
                    : stage.outcome == StatusStage::Outcome::Skipped              ? QStringLiteral("preskočeno")
                                                                                  : QStringLiteral("nije stiglo dotle");
                // The first arg call fills %1; the two-argument call then fills %2 and %3 in one
                // pass, so a percent sign in the stage name is not taken for a marker.
                lines << QStringLiteral("  %1. %2: %3")
                             .arg(stage.stage)
                             .arg(StatusRecord::stageName(stage.stage), outcome);
            }
            for (const StatusModule& module : run->installed) {
                lines << QStringLiteral("  instalirano:") + moduleLine(module);
            }
        } else {
            lines << QStringLiteral("Poslednje ažuriranje: nije ga bilo.");
        }
    }
    lines << QStringLiteral("Ažuriranje u toku: %1").arg(m_runInProgress ? QStringLiteral("da") : QStringLiteral("ne"));
    if (m_policy.window) {
        const std::optional<QDateTime> openUntil = m_policy.window->endOfCurrent(m_now);
        lines << (openUntil ? QStringLiteral("Prozor za ažuriranje %1 je otvoren do %2.")
                                  .arg(m_policy.window->text(), when(*openUntil))
                            : QStringLiteral("Sledeći prozor za ažuriranje %1 počinje %2.")
                                  .arg(m_policy.window->text(), when(m_policy.window->nextStart(m_now))));
    } else {
        lines << QStringLiteral("Prozor za ažuriranje: bilo kada.");
    }
    lines << QStringLiteral("Ocena: %1 (izlazni kod %2)").arg(codeWord(m_code)).arg(static_cast<int>(m_code));
    // Qt treats null and empty strings as equal, so this drops every empty entry, not just null
    // ones.
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace vz
