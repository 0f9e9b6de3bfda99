/*
 * Converts the status record to and from JSON and builds its module lists from the program's own
 * inventory and offer lists. toJson() and fromJson() are mirror images that share the word
 * functions, so each result or outcome has its spelling in one place. Absent values are written as
 * null and come back as empty ones. Reading is strict about the format, the version and the result
 * words, which reject the whole record, and lenient about other fields, which fall back to
 * defaults.
 */
#include "logging/status/StatusRecord.h"

#include <QJsonArray>

namespace vz {

namespace {

// Carries no offset, unlike the times written by moment().
const QString DateForm = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

QString dateText(TDateTime value)
{
    // An unset date becomes empty text, which modulesJson() then writes as null.
    return IsDateSet(value) ? qDateTimeFromDateTime(value).toString(DateForm) : QString();
}

QJsonValue moment(const QDateTime& time)
{
    // Qt's ISO form leaves the offset out for a local time. Fixing the offset first keeps it in
    // the text, as in 14:07:09+02:00, so the moment reads back the same in another time zone. An
    // invalid time, such as the end of a run still going on, becomes null.
    return time.isValid() ? QJsonValue(time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate))
                          : QJsonValue(QJsonValue::Null);
}

QDateTime momentFrom(const QJsonValue& value)
{
    // Null gives an invalid time, which moment() would write as null again.
    return value.isString() ? QDateTime::fromString(value.toString(), Qt::ISODate) : QDateTime();
}

QJsonValue textOrNull(const QString& text)
{
    // Reading null back with toString() gives empty text, so the round trip loses nothing.
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonArray modulesJson(const QList<StatusModule>& modules)
{
    QJsonArray array;
    for (const StatusModule& module : modules) {
        array.append(QJsonObject {{QStringLiteral("module"), module.module}, {QStringLiteral("name"), module.name},
            {QStringLiteral("version"), textOrNull(module.version)},
            {QStringLiteral("date"), textOrNull(module.date)}});
    }
    return array;
}

QList<StatusModule> modulesFrom(const QJsonValue& value)
{
    QList<StatusModule> modules;
    // A value that is not an array yields no entries, and a missing key inside an entry yields 0
    // or empty text, so no module entry can make the record fail.
    for (const QJsonValue entry : value.toArray()) {
        const QJsonObject object = entry.toObject();
        modules.append({object.value(QStringLiteral("module")).toInt(), object.value(QStringLiteral("name")).toString(),
            object.value(QStringLiteral("version")).toString(), object.value(QStringLiteral("date")).toString()});
    }
    return modules;
}

std::optional<StatusCheck::Result> checkResultFrom(const QString& word)
{
    // Looks for the word by writing out each result in turn. A new result must be added to this
    // list as well as to resultWord(), or fromJson() will refuse records that contain it.
    for (const auto result :
        {StatusCheck::Result::UpToDate, StatusCheck::Result::UpdatesOffered, StatusCheck::Result::Failed}) {
        if (StatusRecord::resultWord(result) == word) {
            return result;
        }
    }
    return std::nullopt;
}

std::optional<StatusRun::Result> runResultFrom(const QString& word)
{
    // "failed" is a word of both checks and runs, so the two kinds need separate lookups.
    for (const auto result : {StatusRun::Result::Running, StatusRun::Result::Succeeded, StatusRun::Result::Failed,
             StatusRun::Result::Refused}) {
        if (StatusRecord::resultWord(result) == word) {
            return result;
        }
    }
    return std::nullopt;
}

StatusStage::Outcome outcomeFrom(const QString& word)
{
    for (const auto outcome : {StatusStage::Outcome::Ok, StatusStage::Outcome::Failed, StatusStage::Outcome::Skipped}) {
        if (StatusRecord::outcomeWord(outcome) == word) {
            return outcome;
        }
    }
    // An unknown word counts as a stage not reached, whereas an unknown result word rejects the
    // record.
    return StatusStage::Outcome::NotReached;
}

} // namespace

StatusRun StatusRun::begun(const QString& id, const QString& by, qint64 pid, const QDateTime& start)
{
    StatusRun run;
    run.id = id;
    run.by = by;
    run.pid = pid;
    run.start = start;
    // All five stages exist from the start, in order, so a run that stops early still lists the
    // rest as not reached. fromJson() relies on this too: it sets outcomes on these entries and
    // appends none.
    for (int stage = 1; stage <= 5; ++stage) {
        run.stages.append({stage, StatusStage::Outcome::NotReached});
    }
    return run;
}

QString StatusRecord::stageName(int stage)
{
    // The names go into the file for whoever reads it; fromJson() takes only the stage number, so
    // a changed name does not affect older files.
    switch (stage) {
    case 1:
        return QStringLiteral("Provera sistema");
    case 2:
        return QStringLiteral("Preuzimanje novih verzija");
    case 3:
        return QStringLiteral("Ažuriranje baza");
    case 4:
        return QStringLiteral("Ažuriranje izveštaja");
    case 5:
        return QStringLiteral("Kraj");
    default:
        return {};
    }
}

QString StatusRecord::outcomeWord(StatusStage::Outcome outcome)
{
    // These words are part of the file format. If one changes, stages stored under the old word
    // read back as not reached.
    switch (outcome) {
    case StatusStage::Outcome::NotReached:
        return QStringLiteral("not-reached");
    case StatusStage::Outcome::Ok:
        return QStringLiteral("ok");
    case StatusStage::Outcome::Failed:
        return QStringLiteral("failed");
    case StatusStage::Outcome::Skipped:
        return QStringLiteral("skipped");
    }
    return {};
}

QString StatusRecord::resultWord(StatusCheck::Result result)
{
    // If one of these words changes, files that hold the old one are refused by fromJson().
    switch (result) {
    case StatusCheck::Result::UpToDate:
        return QStringLiteral("up-to-date");
    case StatusCheck::Result::UpdatesOffered:
        return QStringLiteral("updates-offered");
    case StatusCheck::Result::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString StatusRecord::resultWord(StatusRun::Result result)
{
    switch (result) {
    case StatusRun::Result::Running:
        return QStringLiteral("running");
    case StatusRun::Result::Succeeded:
        return QStringLiteral("succeeded");
    case StatusRun::Result::Failed:
        return QStringLiteral("failed");
    case StatusRun::Result::Refused:
        return QStringLiteral("refused");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

QList<StatusModule> StatusRecord::modulesOf(const TLocalProgInfoList& inventory)
{
    QList<StatusModule> modules;
    for (const TLocalProgInfo& info : inventory) {
        // A version equal to the value-initialised one means that none is known. It is stored as
        // empty text, which the file shows as null instead of a row of zeros.
        const TSimpleVersion none {};
        modules.append({info.Modul, GetModuleDisplayName(inventory, info.Modul),
            info.Version == none ? QString() : SimpleVersionToStr(info.Version), dateText(info.FileDate)});
    }
    return modules;
}

QList<StatusModule> StatusRecord::modulesOf(const TUpdateInfoList& offers, const TLocalProgInfoList& inventory)
{
    QList<StatusModule> modules;
    for (const auto& offer : offers) {
        // The name comes from the inventory, by the same lookup as in the other overload, while
        // the version and date are those of the offer.
        modules.append({offer->Modul, GetModuleDisplayName(inventory, offer->Modul), SimpleVersionToStr(offer->Version),
            dateText(offer->Date)});
    }
    return modules;
}

QJsonObject StatusRecord::toJson() const
{
    QJsonObject object {{QStringLiteral("format"), QString::fromLatin1(Format)}, {QStringLiteral("version"), Version},
        {QStringLiteral("installed"), modulesJson(installed)}};
    if (lastCheck) {
        object.insert(QStringLiteral("lastCheck"),
            QJsonObject {{QStringLiteral("time"), moment(lastCheck->time)},
                {QStringLiteral("result"), resultWord(lastCheck->result)},
                {QStringLiteral("message"), textOrNull(lastCheck->message)},
                {QStringLiteral("offered"), modulesJson(lastCheck->offered)}});
    } else {
        // The key is written even without a check, so a reader finds the same keys in each file.
        object.insert(QStringLiteral("lastCheck"), QJsonValue::Null);
    }
    if (lastRun) {
        QJsonArray stages;
        for (const StatusStage& stage : lastRun->stages) {
            stages.append(
                QJsonObject {{QStringLiteral("stage"), stage.stage}, {QStringLiteral("name"), stageName(stage.stage)},
                    {QStringLiteral("outcome"), outcomeWord(stage.outcome)}});
        }
        // The run has its own list of installed modules, apart from the one at the top level of
        // the record.
        object.insert(QStringLiteral("lastRun"),
            QJsonObject {{QStringLiteral("id"), lastRun->id}, {QStringLiteral("by"), lastRun->by},
                {QStringLiteral("pid"), lastRun->pid}, {QStringLiteral("start"), moment(lastRun->start)},
                {QStringLiteral("end"), moment(lastRun->end)}, {QStringLiteral("result"), resultWord(lastRun->result)},
                {QStringLiteral("message"), textOrNull(lastRun->message)}, {QStringLiteral("stages"), stages},
                {QStringLiteral("installed"), modulesJson(lastRun->installed)}});
    } else {
        object.insert(QStringLiteral("lastRun"), QJsonValue::Null);
    }
    return object;
}

std::optional<StatusRecord> StatusRecord::fromJson(const QJsonObject& object)
{
    // A missing or non-numeric version reads as 0 and is compared like any other number.
    if (object.value(QStringLiteral("format")).toString() != QLatin1String(Format)
        || object.value(QStringLiteral("version")).toInt() != Version) {
        return std::nullopt;
    }
    StatusRecord record;
    record.installed = modulesFrom(object.value(QStringLiteral("installed")));
    // Null, a missing key and an empty object all give an empty object here and mean that there
    // was no check.
    if (const QJsonObject check = object.value(QStringLiteral("lastCheck")).toObject(); !check.isEmpty()) {
        const std::optional<StatusCheck::Result> result
            = checkResultFrom(check.value(QStringLiteral("result")).toString());
        // One unknown word discards the whole record, including the parts already read, and
        // StatusFile::read() then reports the file as unusable.
        if (!result) {
            return std::nullopt;
        }
        record.lastCheck = StatusCheck {momentFrom(check.value(QStringLiteral("time"))), *result,
            check.value(QStringLiteral("message")).toString(), modulesFrom(check.value(QStringLiteral("offered")))};
    }
    if (const QJsonObject run = object.value(QStringLiteral("lastRun")).toObject(); !run.isEmpty()) {
        const std::optional<StatusRun::Result> result = runResultFrom(run.value(QStringLiteral("result")).toString());
        if (!result) {
            return std::nullopt;
        }
        // Starting from begun() gives all five stages even when the file lists fewer. The pid is
        // read as a double because toInt() falls back to 0 for numbers beyond int; a double holds
        // whole numbers exactly up to 2^53.
        StatusRun last
            = StatusRun::begun(run.value(QStringLiteral("id")).toString(), run.value(QStringLiteral("by")).toString(),
                static_cast<qint64>(run.value(QStringLiteral("pid")).toDouble()),
                momentFrom(run.value(QStringLiteral("start"))));
        last.end = momentFrom(run.value(QStringLiteral("end")));
        last.result = *result;
        last.message = run.value(QStringLiteral("message")).toString();
        for (const QJsonValue entry : run.value(QStringLiteral("stages")).toArray()) {
            const int stage = entry.toObject().value(QStringLiteral("stage")).toInt();
            // Keeps stage() within the five entries made by begun(). Other numbers are skipped, a
            // missing one reads as 0 and is skipped too, and if a stage is listed twice the later
            // entry wins.
            if (stage >= 1 && stage <= 5) {
                last.stage(stage).outcome = outcomeFrom(entry.toObject().value(QStringLiteral("outcome")).toString());
            }
        }
        last.installed = modulesFrom(run.value(QStringLiteral("installed")));
        record.lastRun = last;
    }
    return record;
}

} // namespace vz
