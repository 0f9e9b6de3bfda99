#pragma once

#include <QString>
#include <QStringList>

namespace vz {

// The program's settings as loaded at start (the command line, CONFIG, the
// settings store; PingList from the installation file) and as the settings
// dialog changes them. Written by config/ only, on the window's thread; the
// run reads them on its own thread while the settings dialog is shut.
struct LoadedSettings {
    QString UpdFileLocation;
    QString UpdaterPath;
    QString ListografPath;
    qint32 CheckType = -1;
    qint32 SleepTimeout = -1; // seconds the window stays hidden after start; -1: no limit
    qint32 CheckInternetMethod = 1;
    bool StayRezident = false;
    bool Autorun = false;
    QStringList PingList;
};

} // namespace vz
