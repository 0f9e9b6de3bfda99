#pragma once

#include "run/install/InstallView.h"

#include <QString>

#include <functional>
#include <memory>

namespace vz {

class HttpClient;
class RunLog;

// Downloads one module file into a new temporary file, showing the progress
// on the download page and logging a failed transfer.
class ModuleDownloader {
public:
    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;

    // tempFolder empty: the system's folder for temporary files.
    ModuleDownloader(RunLog& log, InstallView& view, ClientFactory newClient, QString tempFolder);

    // True and the downloaded file's path in localFile on success. Raises
    // std::system_error when no local file can be made. A file that is
    // announced or grows beyond maxBytes (>= 0) is broken off there and
    // counts as failed; sizeKey names the description key that set the limit,
    // and with sizeIsExact a finished file of another length fails too.
    // With `failure` given, the reason of a failed transfer goes there instead
    // of the run log.
    bool DownloadFile(const QString& url, QString& localFile, qint64 maxBytes = -1, QString* failure = nullptr,
        const QString& sizeKey = QStringLiteral("Size"), bool sizeIsExact = true);
    // Whether the last successful DownloadFile joined a new answer to a part
    // kept from before; a digest mismatch then calls for one whole download.
    bool lastDownloadResumed() const { return m_lastResumed; }

private:
    RunLog& m_log;
    InstallView& m_view;
    ClientFactory m_newClient;
    QString m_tempFolder;
    bool m_lastResumed = false;
};

} // namespace vz
