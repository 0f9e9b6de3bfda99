/*
 * Puts each input through the version parser: text that parses must come out equal after being
 * written and read again, and text refused with ConvertError must carry a message, while other
 * exceptions end the run.
 */
#include "FuzzSupport.h"

#include "support/SimpleVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(vz::fuzz::view(data, size));
    try {
        const vz::TSimpleVersion version = vz::StrToSimpleVersion(text);
        vz::fuzz::check(vz::StrToSimpleVersion(vz::SimpleVersionToStr(version)) == version,
            "a version written out reads back the same");
    } catch (const vz::ConvertError& error) {
        vz::fuzz::check(!error.message().isEmpty(), "a refused version is explained");
    }
    return 0;
}
