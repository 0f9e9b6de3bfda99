/*
 * Runs the PE version reader on arbitrary bytes; its answer is discarded, so a finding here is a
 * crash or a hang.
 */
#include "FuzzSupport.h"

#include "platform/fileinfo/PeVersionReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)vz::readPeFileVersion(vz::fuzz::view(data, size));
    return 0;
}
