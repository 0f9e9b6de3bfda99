#pragma once

#include "platform/http/HttpClient.h"

#include <QString>

namespace vz {

// What the installation needs of the download page: the update list rows
// (row i belongs to entry i of UpdProgInfoList), the progress display of the
// row at DownloadListIndex.
class InstallView {
public:
    virtual ~InstallView() = default;

    // Writes the "Status" cell of row index.
    virtual void SetUpdateListStatus(int index, const QString& text) = 0;
    // The "Fajl" caption of row index (the module's display name).
    virtual QString updateListCaption(int index) const = 0;
    // The IdHTTP1WorkBegin / IdHTTP1Work / IdHTTP1WorkEnd handlers for one
    // transfer; they act on the row at DownloadListIndex and never raise.
    virtual HttpProgress downloadProgress() = 0;

protected:
    InstallView() = default;
    InstallView(const InstallView&) = default;
    InstallView& operator=(const InstallView&) = default;
};

} // namespace vz
