#pragma once

#include "support/LocalProgInfo.h"
#include "support/UpdateInfo.h"

namespace vz {

// What an update check found: the installed modules as read and the offers
// taken onto the update list. The check's, on the window's thread. A run
// works on a copy of its own (snapshot); what it decided is put back here
// on the window's thread once it is over.
struct UpdateOffer {
    PUpdateInfo aUpdProgInfo = nullptr; // the offer being read; points into UpdProgInfoList
    TLocalProgInfoList LocalProgInfoList;
    TUpdateInfoList UpdProgInfoList;
    bool ImaNovaVerzija = false;
    bool NewVazaZezaduz = false; // the program itself is among the offers

    // A deep copy: the records are the copy's own.
    UpdateOffer snapshot() const;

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
