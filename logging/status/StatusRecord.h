#pragma once

#include "support/LocalProgInfo.h"
#include "support/UpdateInfo.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vz {

// One module as the status names it: its id, file name, version and date.
struct StatusModule {
    qint32 module = 0;
    QString name;
    QString version; // four numbers; empty when unknown
    QString date; // as the module's date, "yyyy-MM-ddTHH:mm:ss"; empty when none

    friend bool operator==(const StatusModule&, const StatusModule&) = default;
};

struct StatusCheck {
    enum class Result { UpToDate, UpdatesOffered, Failed };
    QDateTime time;
    Result result = Result::UpToDate;
    QString message; // what the check said when it failed
    QList<StatusModule> offered;
};

struct StatusStage {
    enum class Outcome { NotReached, Ok, Failed, Skipped };
    int stage = 0; // 1 to 5
    Outcome outcome = Outcome::NotReached;
};

struct StatusRun {
    enum class Result { Running, Succeeded, Failed, Refused };
    QString id;
    QString by; // "service" or "desktop"
    qint64 pid = 0;
    QDateTime start;
    QDateTime end; // invalid while running
    Result result = Result::Running;
    QString message; // why it was refused or failed, when one reason says it
    QList<StatusStage> stages; // always the five
    QList<StatusModule> installed;

    static StatusRun begun(const QString& id, const QString& by, qint64 pid, const QDateTime& start);
    StatusStage& stage(int number) { return stages[number - 1]; }
    qint64 durationSecs() const { return start.isValid() && end.isValid() ? start.secsTo(end) : 0; }
};

// What the machine-wide status file holds: the installed modules, the last
// check and the last run, as runs and checks left them.
struct StatusRecord {
    static constexpr int Version = 1;
    static constexpr auto Format = "vazazezaduz-status";

    QList<StatusModule> installed;
    std::optional<StatusCheck> lastCheck;
    std::optional<StatusRun> lastRun;

    QJsonObject toJson() const;
    // Nothing for a text that is not a status of this format and version.
    static std::optional<StatusRecord> fromJson(const QJsonObject& object);

    static QList<StatusModule> modulesOf(const TLocalProgInfoList& inventory);
    static QList<StatusModule> modulesOf(const TUpdateInfoList& offers, const TLocalProgInfoList& inventory);

    static QString stageName(int stage);
    static QString outcomeWord(StatusStage::Outcome outcome);
    static QString resultWord(StatusCheck::Result result);
    static QString resultWord(StatusRun::Result result);
};

} // namespace vz
