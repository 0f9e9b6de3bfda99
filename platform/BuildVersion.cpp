#include "platform/BuildVersion.h"

namespace vz {

const char* BuildVersion()
{
    return VZ_PROGRAM_VERSION;
}

} // namespace vz
