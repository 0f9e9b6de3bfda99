#include "support/UpdateOffer.h"

#include <memory>

namespace vz {

UpdateOffer UpdateOffer::snapshot() const
{
    UpdateOffer copy;
    copy.LocalProgInfoList = LocalProgInfoList;
    copy.UpdProgInfoList.reserve(UpdProgInfoList.size());
    for (const auto& record : UpdProgInfoList) {
        copy.UpdProgInfoList.push_back(std::make_unique<TUpdateInfo>(*record));
    }
    copy.ImaNovaVerzija = ImaNovaVerzija;
    copy.NewVazaZezaduz = NewVazaZezaduz;
    // The reading is over; a cursor into it means nothing in the copy.
    return copy;
}

} // namespace vz
