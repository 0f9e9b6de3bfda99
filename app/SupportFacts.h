#pragma once

#include "run/supportpack/SupportPackage.h"

namespace vz {

class TfrmVazaZezaduz;

// What the support archive of this moment holds: the run log file, the
// external updaters' newest logs, and the version and settings written key
// by key (the database password is not among them).
SupportPackageContent supportPackageContent(const TfrmVazaZezaduz& window);

} // namespace vz
