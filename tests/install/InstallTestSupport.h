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

using ArchiveContent = QList<QPair<QString, QByteArray>>; // name as stored, content

// Writes a real ZIP or 7z archive with libarchive's writer.
void writeZip(const QString& path, const ArchiveContent& entries);
void write7z(const QString& path, const ArchiveContent& entries);

// The run log file as text (it is written in Windows-1250).
QString runLogFileText(const RunLog& log);
// "<kind word>|<message>" of every grid entry.
QStringList runLogEntries(const RunLog& log);

// The download page as the installation sees it, recording every call.
class RecordingInstallView final : public InstallView {
public:
    void SetUpdateListStatus(int index, const QString& text) override { statuses[index] = text; }
    QString updateListCaption(int index) const override { return captions.value(index); }
    HttpProgress downloadProgress() override;
    void processEvents() override { ++processedEvents; }

    QStringList captions;
    QMap<int, QString> statuses;
    QStringList progress; // "begin <size>", "end <received>"
    int processedEvents = 0;
    std::function<void()> onTransferEnd;

private:
    qint64 m_received = 0;
};

} // namespace vz::test
