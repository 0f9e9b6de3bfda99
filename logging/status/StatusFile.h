#pragma once

#include "logging/status/StatusRecord.h"

#include <QString>

#include <functional>
#include <optional>

namespace vz {

// The status record on disk: read whole, replaced whole (a new file renamed
// over the old one), so a reader never sees half a record.
class StatusFile {
public:
    static constexpr auto FileName = "status.json";
    static constexpr qint64 MaxBytes = qint64 {1024} * 1024;

    explicit StatusFile(QString path);
    // status.json in the machine's state folder.
    static QString defaultPath();

    const QString& path() const { return m_path; }
    // Nothing when there is no file; `error` says why a file there could not be used.
    std::optional<StatusRecord> read(QString* error = nullptr) const;
    bool write(const StatusRecord& record, QString* error = nullptr) const;
    // Reads (an empty record when there is none), changes and writes.
    bool update(const std::function<void(StatusRecord&)>& change, QString* error = nullptr) const;

private:
    QString m_path;
};

} // namespace vz
