#pragma once

#include "common/Unchangeable.h"

#include "logging/RunLog.h"
#include "run/install/InstallView.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace vz::test {

using ArchiveContent = QList<QPair<QString, QByteArray>>; // name as stored, content; a name ending in "/" is a folder

// Writes a real ZIP or 7z archive with libarchive's writer.
void writeZip(const QString& path, const ArchiveContent& entries);
void write7z(const QString& path, const ArchiveContent& entries);

// An entry of any kind; a link's content is its target.
enum class ItemKind { File, Folder, Link, Fifo, Device };
struct ArchiveItem {
    QString name;
    QByteArray content;
    ItemKind kind = ItemKind::File;
};
ArchiveItem linkItem(const QString& name, const QByteArray& target);
// The ZIP writer leaves out what ZIP cannot hold (fifos and devices).
void writeArchive(const QString& path, const QList<ArchiveItem>& items, bool sevenZip);

// Bytes that no compressor can shrink.
QByteArray randomBytes(qsizetype size);
// `base` with `count` runs of `runBytes` random bytes written over it, spread evenly.
QByteArray changedInPlaces(const QByteArray& base, int count, qsizetype runBytes);
// A zstd patch that rebuilds `newer` from `older` (its raw dictionary), with a
// content checksum, as the publisher's tool makes it (declaring the size of
// `newer` in its header unless told not to).
QByteArray makePatch(const QByteArray& older, const QByteArray& newer, bool declareSize = true);

// A tmpfs of `bytes` mounted over an existing folder for the life of the
// object, to have a full disk; only root may mount.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& folder, qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

// The run log file as text (it is written in Windows-1250).
QString runLogFileText(const RunLog& log);
// "<kind word>|<message>" of every grid entry.
QStringList runLogEntries(const RunLog& log);

// The download page as the installation sees it, recording every call.
class RecordingInstallView final : public InstallView {
public:
    void SetUpdateListStatus(int index, const QString& text) override { statuses[index] = text; }
    // Asked for right after a module's file has come and passed its checks.
    QString updateListCaption(int index) const override
    {
        if (onDownloaded)
            onDownloaded();
        return captions.value(index);
    }
    HttpProgress downloadProgress() override;

    QStringList captions;
    QMap<int, QString> statuses;
    QStringList progress; // "begin <size>", "end <received>"
    std::function<void()> onTransferEnd;
    std::function<void()> onDownloaded;

private:
    qint64 m_received = 0;
};

} // namespace vz::test
