#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vz {

// The trust marks every instance on the machine shares (desktop instances of
// several users, an unattended service): a folder for the whole machine
// holding one small file per user, "trust-<uid>.ini", each written
// atomically by its own user only. A reader takes the highest marks of its
// own file and of the files of the accounts it trusts (root, the unattended
// service), so a user whose settings were deleted starts from what the
// machine has already seen, and no user can lower another's marks. Another
// ordinary user's file counts as nothing: marks only ever refuse, so one that
// any user could raise would let that user stop every instance's updates.
class TrustStateFolder {
public:
    static constexpr auto DefaultFolder = "/var/lib/vazazezaduz";
    static constexpr qint64 MaxFileBytes = 4096;

    struct Marks {
        qint64 highestSerial = 0;
        QByteArray highestDigest; // of the description that carried highestSerial
        QDateTime timeFloor; // UTC; invalid when none is known
        qint64 keyListVersion = 0; // the highest key list accepted
        QByteArray keyListDigest; // of the key list that carried keyListVersion
    };

    // The higher of both: the serial with its digest, the key list version
    // with its digest, the later floor.
    static void merge(Marks& into, const Marks& other);

    // An empty folder: nothing is shared. `trustedOwners`: the accounts
    // whose files count besides the reader's own.
    explicit TrustStateFolder(QString folder, QList<uint> trustedOwners = {});

    const QString& folder() const { return m_folder; }
    // The highest marks of the files that count (owned by the reader or a
    // trusted account, writable by their owner only); none when the folder
    // cannot be read.
    Marks read() const;
    // Writes this user's file with `marks` merged into what it held. False
    // when the folder is missing or cannot be written; the caller's own
    // store still holds the marks then.
    bool write(const Marks& marks) const;

private:
    QString ownFile() const;

    QString m_folder;
    QList<uint> m_trustedOwners;
};

} // namespace vz
