#pragma once

#include <QString>

namespace vz {

// The system's error text for an errno value, in Serbian for the errors a
// user meets (rights, missing files, a full disk, ...); others as the
// system says them, with their number.
QString systemErrorText(int errorNumber);

} // namespace vz
