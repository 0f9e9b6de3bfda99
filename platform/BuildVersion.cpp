/*
 * Returns the version text fixed at compile time by VZ_PROGRAM_VERSION.
 */
#include "platform/BuildVersion.h"

namespace vz {

const char* buildVersion()
{
    return VZ_PROGRAM_VERSION;
}

} // namespace vz
