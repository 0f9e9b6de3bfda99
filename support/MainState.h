#pragma once

#include "support/LocalProgInfo.h"
#include "support/UpdateInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vz {

// One thing the run stopped and starts again at its end. What it is was
// known when it was stopped; a program's file name says nothing reliable
// (on Linux it has no ".exe").
struct TStartEntry {
    enum class Kind { Program, Service };
    Kind kind = Kind::Service;
    QString name; // the program's path, or the service's name

    static TStartEntry program(const QString& path) { return {Kind::Program, path}; }
    static TStartEntry service(const QString& name) { return {Kind::Service, name}; }
    friend bool operator==(const TStartEntry&, const TStartEntry&) = default;
};
using TStartEntryList = QList<TStartEntry>;

// The main window's shared state: every subsystem reads and changes these
// fields. The run log file (LogFS) and the ping thread (PingsThd) are objects
// of their own, owned by the main window beside this record.
struct TMainState {
    PUpdateInfo aUpdProgInfo = nullptr;
    TLocalProgInfoList LocalProgInfoList;
    TUpdateInfoList UpdProgInfoList;
    QString UpdFileLocation;
    QString UpdaterPath;
    QString ListografPath;
    qint32 CheckType = -1;
    qint32 DownloadListIndex = 0;
    qint32 SleepTimeout = -1;
    qint32 PingListIndx = 0;
    qint32 StartDelaySecs = 0;
    qint32 CheckInternetMethod = 1;
    bool InternetRadi = false;
    bool fProcessingUpdFile = false;
    bool PokreniUpdater = false;
    bool packageFailed = false; // a package on the list could not be unpacked
    // What the run could not install, named as on the download page; the end of the run says so.
    QStringList failedModules;
    bool StayRezident = false;
    bool StartThd = false;
    bool ImaNovaVerzija = false;
    bool bStartDelay = false;
    bool NewVazaZezaduz = false;
    bool OutsideAppError = false;
    bool Autorun = false;
    QStringList PingList;
    TStartEntryList StartProcList;
    bool BaloonShowed = false;

    // Forgets the offers of a reading.
    void clearUpdateRecords()
    {
        aUpdProgInfo = nullptr;
        UpdProgInfoList.clear();
        ImaNovaVerzija = false;
        NewVazaZezaduz = false;
    }

    // Releases every record of both lists; the lists stay.
    void ClearProgInfoLists()
    {
        aUpdProgInfo = nullptr;
        LocalProgInfoList.clear();
        UpdProgInfoList.clear();
    }
};

} // namespace vz
