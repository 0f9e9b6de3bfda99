#pragma once

#include "run/StartEntry.h"
#include "support/UpdateOffer.h"

#include <QStringList>

namespace vz {

// What a run works on and decides on its way; the run controller's. The
// offer is copied in at each hand-over, on the window's thread; from there to
// the run's end only the run's thread touches it. What a run leaves here
// (PokreniUpdater, StartProcList) stays until the resident reset.
struct RunState {
    // The check's offer as it stood when the run started: a copy of the
    // run's own. Its NewVazaZezaduz goes false once the run decides not to
    // restart into a new version of the program.
    UpdateOffer offer;
    bool startedWithoutDialog = false; // bStartDelay as the run was started
    qint32 DownloadListIndex = 0; // the update list row being downloaded
    bool PokreniUpdater = false; // a package was unpacked: the external updaters run
    bool packageFailed = false; // a package on the list could not be unpacked
    // What the run could not install, named as on the download page; the end of the run says so.
    QStringList failedModules;
    TStartEntryList StartProcList;
};

} // namespace vz
