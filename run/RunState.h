#pragma once

#include "run/StartEntry.h"
#include "support/UpdateOffer.h"

#include <QStringList>

namespace vz {

// What one run works on and decides on its way. Made on the window's thread
// when the run is handed over, then the run's alone, on the run's thread,
// until its end.
struct RunState {
    // The check's offer as it stood when the run started: a copy of the
    // run's own. Its NewVazaZezaduz goes false once the run decides not to
    // restart into a new version of the program.
    UpdateOffer offer;
    bool startedWithoutDialog = false; // bStartDelay as the run was started
    qint32 DownloadListIndex = 0; // the update list row being downloaded
    bool PokreniUpdater = false; // a package was unpacked: the external updaters run
    bool PackageFailed = false; // a package on the list could not be unpacked
    // What the run could not install, named as on the download page; the end of the run says so.
    QStringList failedModules;
    TStartEntryList StartProcList;
};

} // namespace vz
