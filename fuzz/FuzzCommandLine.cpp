#include "FuzzSupport.h"

#include "config/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString commandLine = QString::fromUtf8(vz::fuzz::view(data, size));
    // Both as a whole command line and as the argument text alone.
    for (const QString& arguments : {vz::buildArgumentText(commandLine), commandLine}) {
        vz::LoadedSettings state;
        try {
            vz::ParseCommandLine(arguments, state);
        } catch (const vz::CommandLineError& error) {
            vz::fuzz::check(!error.userMessage().isEmpty(), "a bad number is explained");
        }
    }
    return 0;
}
