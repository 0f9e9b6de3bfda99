/*
 * Parses the input as a result message line; an accepted message must hold non-negative numbers
 * and survive being formatted and parsed again.
 */
#include "FuzzSupport.h"

#include "platform/ipc/ResultMessageLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using vz::fuzz::check;
    const std::optional<vz::ResultMessage> message = vz::parseResultMessageLine(vz::fuzz::view(data, size));
    if (message) {
        check(message->message >= 0 && message->code >= 0, "the numbers are plain decimal ones");
        const QByteArray line = vz::formatResultMessageLine(*message);
        check(line.endsWith('\n'), "a formatted line ends with its newline");
        // The parser is given the line without its newline, so the one just checked is cut off.
        check(vz::parseResultMessageLine(QByteArrayView(line).chopped(1)) == message, "a line reads back the same");
    }
    return 0;
}
