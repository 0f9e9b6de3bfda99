/*
 * Loads and saves the status record as a JSON file. read() tells a missing file from an unusable
 * one by whether it sets the error text, write() replaces the file through a temporary one, and
 * update() chains the two around a caller's change.
 */
#include "logging/status/StatusFile.h"

#include "platform/MachineState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace vz {

StatusFile::StatusFile(QString path)
    : m_path(std::move(path))
{
}

QString StatusFile::defaultPath()
{
    return QDir(machineStateFolder()).filePath(QLatin1String(FileName));
}

std::optional<StatusRecord> StatusFile::read(QString* error) const
{
    QFile file(m_path);
    // A missing file is a normal state, so the error text is left untouched.
    if (!file.exists()) {
        return std::nullopt;
    }
    const auto fail = [error](const QString& why) -> std::optional<StatusRecord> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("Fajl stanja '%1' ne može da se pročita: %2").arg(m_path, file.errorString()));
    }
    // One byte past the limit is enough to detect a file that is too large without loading all of
    // it.
    const QByteArray bytes = file.read(MaxBytes + 1);
    if (bytes.size() > MaxBytes) {
        return fail(QStringLiteral("Fajl stanja '%1' je veći od %2 bajtova.").arg(m_path).arg(MaxBytes));
    }
    QJsonParseError parse {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    // Broken JSON, a top level that is not an object and a record refused by fromJson() all end in
    // the same message.
    std::optional<StatusRecord> record = document.isObject() ? StatusRecord::fromJson(document.object()) : std::nullopt;
    if (!record) {
        return fail(
            QStringLiteral("Fajl stanja '%1' nije zapis stanja verzije %2.").arg(m_path).arg(StatusRecord::Version));
    }
    return record;
}

bool StatusFile::write(const StatusRecord& record, QString* error) const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    // If no temporary file can be made in the folder, open() fails rather than writing into the
    // existing file.
    file.setDirectWriteFallback(false);
    // The chain stops at the first failure, so commit() runs only after a complete write, and the
    // old file stays otherwise. Permissions are set before the rename, so the new file appears
    // with them.
    const bool written = file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(record.toJson()).toJson(QJsonDocument::Indented)) >= 0
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
        && file.commit();
    if (!written && error) {
        *error = QStringLiteral("Fajl stanja '%1' ne može da se upiše: %2").arg(m_path, file.errorString());
    }
    return written;
}

bool StatusFile::update(const std::function<void(StatusRecord&)>& change, QString* error) const
{
    // A file that read() cannot use also counts as an empty record here, and the write then
    // replaces it.
    StatusRecord record = read().value_or(StatusRecord {});
    change(record);
    return write(record, error);
}

} // namespace vz
