#pragma once

#include "config/UnattendedPolicy.h"
#include "logging/status/StatusRecord.h"
#include "support/RegionalSettings.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace vz {

// What `vazazezaduz status` says: the status record with what only this
// moment knows (a run still going, the next window) and one verdict.
class StatusReport {
public:
    // The exit codes of `status` and of `--unattended --once`.
    enum Code {
        UpToDate = 0,
        UpdatesOffered = 10,
        LastRunFailed = 11,
        CannotTell = 12,
    };

    StatusReport(std::optional<StatusRecord> record, QString readError, const UnattendedPolicy& policy, QDateTime now,
        const std::function<bool(qint64 pid)>& isRunning);

    Code code() const { return m_code; }
    static QString codeWord(Code code);
    bool runInProgress() const { return m_runInProgress; }

    QJsonObject toJson() const;
    QString toText(const RegionalSettings& regional) const;

private:
    Code judge() const;

    std::optional<StatusRecord> m_record;
    QString m_readError;
    UnattendedPolicy m_policy;
    QDateTime m_now;
    bool m_runInProgress = false;
    bool m_runVanished = false; // recorded as running, its process gone
    Code m_code = CannotTell;
    QString m_reason;
};

} // namespace vz
