#pragma once

namespace vz {

// The version of this build of the program (the project's version), as in
// the user agent "VazaZezaduz/<version>" and the inventory report.
const char* buildVersion();

} // namespace vz
