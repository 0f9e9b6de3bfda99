#pragma once

#include "run/install/InstallView.h"
#include "run/install/ModuleDownloader.h"

#include <QString>

#include <functional>
#include <memory>

namespace vz {

class HttpClient;
class RunLog;
class SettingsStore;
class ConfigDatabase;
struct RunState;
struct TUpdateInfo;

struct InstallOptions {
    QString tempFolder; // where downloads go; empty: the system's folder for temporary files
    bool digestRequired = false; // a record without SHA256 is then not installed
    // The program file of this instance: a new file of this program with an
    // older file version than it is never installed.
    QString runningProgram = {};
    // Installed by the system's package manager: the new version of this
    // program is left to that manager, the rest is installed.
    bool selfPackageManaged = false;
    // The offer of this program that was refused (its file not newer than
    // the running program), kept by the caller from run to run: the same
    // offer is not downloaded again until the description changes it.
    QString* refusedSelfOffer = nullptr;
};

// The second stage of a run: downloads every module on the update list and
// puts it in place, unpacks the documents package, writes the new versions.
class Installer {
public:
    using ClientFactory = ModuleDownloader::ClientFactory;
    using RemoteLogSender = std::function<void(const QString&)>;

    Installer(RunState& state, RunLog& log, ConfigDatabase& dm, SettingsStore& settings, InstallView& view,
        ClientFactory newClient, RemoteLogSender sendRemoteLog, InstallOptions options = {});

    // True when every entry was dealt with (single entries may have failed);
    // false when the installation was broken off.
    bool InstallUpdates();
    // True and the downloaded file's path in localFile on success. Raises
    // std::system_error when no local file can be made.
    bool DownloadFile(const QString& url, QString& localFile);
    bool SetModuleVersion(int moduleId, const QString& version);

    // Program.exe -> Program.old, Lib.dll -> Lib.old (extension exactly ".exe"
    // or ".dll"); any other name gets ".old" appended. Empty for an empty target.
    static QString backupName(const QString& target);

private:
    enum class EntryOutcome { Installed, Failed, BrokenOff };
    // Module 51 before anything else; `index` tells where it is on the list
    // (-1: not there). When it is not installed, or left to the package
    // manager, the run goes on without a restart.
    EntryOutcome installNewSelf(int& index);
    void noteFailed(int index);
    void reportNotInstalled(const TUpdateInfo& info);
    void skipPackagedSelf(int index);
    EntryOutcome installEntry(int index);
    // The module's file; a resumed one that fails its digest is fetched once more whole.
    bool downloadWhole(const TUpdateInfo& info, QString& downloaded);
    bool digestAccepted(const TUpdateInfo& info, const QString& downloadedFile);
    // The offered file rebuilt beside `target` from the installed file and the
    // offered patch, its full digest checked; false (said once in the run log)
    // when there is no patch or it cannot be used, and nothing is left behind.
    bool rebuildFromPatch(const TUpdateInfo& info, const QString& target, QString& rebuilt, qint64& patchBytes);
    bool selfVersionAccepted(const QString& target, const QString& downloadedFile);
    // What identifies an offer of this program in the description.
    static QString selfOfferKey(const TUpdateInfo& info);
    bool installProgramFile(const QString& target, const QString& downloadedFile);
    void logSystemError(const QString& format, const QString& path, int error);

    RunState& m_state;
    RunLog& m_log;
    ConfigDatabase& m_dm;
    SettingsStore& m_settings;
    InstallView& m_view;
    ModuleDownloader m_downloader;
    RemoteLogSender m_sendRemoteLog;
    InstallOptions m_options;
    bool m_selfRefused = false; // the last check of this program's file refused it
};

} // namespace vz
