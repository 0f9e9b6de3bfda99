/*
 * Keeps one small key=value file of trust marks per user in a shared folder. Both directions go
 * through readBounded and parse, which turn a missing, oversized or refused file into empty marks,
 * and through merge, which keeps the higher of two sets. read() folds the files of accepted owners
 * into one result. write() first merges the caller's marks into what this user's file already
 * holds, then replaces that file whole, so marks rise from one write to the next.
 */
#include "discovery/TrustStateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

constexpr auto TimeFormat = "yyyy-MM-dd'T'HH:mm:ss'Z'";
constexpr int MaxFiles = 256; // users of one machine; more is no state folder

// One file, read without following a link and bounded; empty for anything
// odd, and for a file `counts` refuses (its owner and mode, as opened).
QByteArray readBounded(const QString& path, const std::function<bool(const struct stat&)>& counts = {})
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps a FIFO put there from
    // hanging the caller until a writer appears.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    struct stat info { };
    QByteArray bytes;
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read even if the name is replaced meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= TrustStateFolder::MaxFileBytes
        && (!counts || counts(info))) {
        bytes.resize(static_cast<qsizetype>(info.st_size));
        const ssize_t got = ::read(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        bytes.resize(got > 0 ? static_cast<qsizetype>(got) : 0);
    }
    ::close(fd);
    return bytes;
}

TrustStateFolder::Marks parse(const QByteArray& bytes)
{
    TrustStateFolder::Marks marks;
    // Lines without a key, unknown keys and digests not 64 characters long are ignored; a number
    // that is unreadable or below 1 becomes 0.
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "HighestSerial") {
            bool ok = false;
            const qint64 serial = value.toLongLong(&ok);
            marks.highestSerial = ok && serial > 0 ? serial : 0;
        } else if (key == "HighestDigest" && value.size() == 64) {
            marks.highestDigest = value.toLower();
        } else if (key == "KeyListVersion") {
            bool ok = false;
            const qint64 version = value.toLongLong(&ok);
            marks.keyListVersion = ok && version > 0 ? version : 0;
        } else if (key == "KeyListDigest" && value.size() == 64) {
            marks.keyListDigest = value.toLower();
        } else if (key == "TimeFloor") {
            QDateTime floor = QDateTime::fromString(QString::fromLatin1(value), QLatin1String(TimeFormat));
            if (floor.isValid()) {
                // The quoted Z is matched as plain text, so the parsed value is local time until
                // here; setTimeZone keeps the clock reading and changes only the zone.
                floor.setTimeZone(QTimeZone::utc());
                marks.timeFloor = floor;
            }
        }
    }
    return marks;
}

} // namespace

void TrustStateFolder::merge(Marks& into, const Marks& other)
{
    // Serial and digest move together, so a digest is never paired with another publication's
    // serial. At equal serials, the other digest only fills an empty one.
    if (other.highestSerial > into.highestSerial
        || (other.highestSerial == into.highestSerial && into.highestDigest.isEmpty())) {
        into.highestSerial = other.highestSerial;
        into.highestDigest = other.highestDigest;
    }
    if (other.keyListVersion > into.keyListVersion
        || (other.keyListVersion == into.keyListVersion && into.keyListDigest.isEmpty())) {
        into.keyListVersion = other.keyListVersion;
        into.keyListDigest = other.keyListDigest;
    }
    if (other.timeFloor.isValid() && (!into.timeFloor.isValid() || other.timeFloor > into.timeFloor)) {
        into.timeFloor = other.timeFloor;
    }
}

TrustStateFolder::TrustStateFolder(QString folder, QList<uint> trustedOwners)
    : m_folder(std::move(folder))
    , m_trustedOwners(std::move(trustedOwners))
{
}

QString TrustStateFolder::ownFile() const
{
    return QDir(m_folder).filePath(QStringLiteral("trust-%1.ini").arg(::geteuid()));
}

TrustStateFolder::Marks TrustStateFolder::read() const
{
    Marks marks;
    if (m_folder.isEmpty()) {
        return marks;
    }
    const uint self = ::geteuid();
    const auto counts = [this, self](const struct stat& info) {
        const bool trustedOwner = info.st_uid == self || m_trustedOwners.contains(info.st_uid);
        // Mode 0644 passes; 0664 does not, since its group write bit would let others change the
        // marks.
        return trustedOwner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    const QStringList files
        = QDir(m_folder).entryList({QStringLiteral("trust-*.ini")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (qsizetype i = 0; i < files.size() && i < MaxFiles; ++i) {
        merge(marks, parse(readBounded(QDir(m_folder).filePath(files.at(i)), counts)));
    }
    return marks;
}

bool TrustStateFolder::write(const Marks& marks) const
{
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir()) {
        return false;
    }
    // Starting from the stored marks keeps a stale caller from lowering them: a file at serial 12
    // given 9 stays at 12.
    Marks kept = parse(readBounded(ownFile()));
    merge(kept, marks);
    QByteArray text = "HighestSerial=" + QByteArray::number(kept.highestSerial) + '\n';
    if (!kept.highestDigest.isEmpty()) {
        text += "HighestDigest=" + kept.highestDigest + '\n';
    }
    if (kept.keyListVersion > 0) {
        text += "KeyListVersion=" + QByteArray::number(kept.keyListVersion) + '\n';
    }
    if (!kept.keyListDigest.isEmpty()) {
        text += "KeyListDigest=" + kept.keyListDigest + '\n';
    }
    if (kept.timeFloor.isValid()) {
        text += "TimeFloor=" + kept.timeFloor.toUTC().toString(QLatin1String(TimeFormat)).toLatin1() + '\n';
    }
    // A new file beside it, renamed over the old one: a reader never sees half of it.
    QSaveFile file(ownFile());
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // These bits, 0644, let other accounts read the file and pass the mode test in read().
    file.setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Nothing is renamed unless the whole text was written; otherwise the previous file stays in
    // place.
    return file.write(text) == text.size() && file.commit();
}

} // namespace vz
