#pragma once

#include "config/firebird/FbError.h"

#include <QString>

namespace vz {

// The error in Serbian where its cause is known (login refused, database not
// found, server not reachable), followed on its own line by the client's
// text; the client's text alone otherwise.
QString fbErrorText(const FbError& error);

} // namespace vz
