/*
 * Checks that Windows-1250 decoding keeps one character per byte and can be reversed without loss,
 * and that the log decoder falls back to it when the input has no byte-order mark.
 */
#include "FuzzSupport.h"

#include "logging/viewers/LogText.h"
#include "support/Win1250.h"

#include <QStringConverter>

// The report program's (Listograf's) log is shown as decoded text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using vz::fuzz::check;
    const QByteArray input = vz::fuzz::bytes(data, size);
    const QString text = vz::decodeLogText(input);
    const QString ansi = vz::fromAnsi(input);
    check(ansi.size() == input.size(), "Windows-1250 has one character per byte");
    check(vz::toAnsi(ansi) == input, "writing Windows-1250 gives back every byte read");
    if (!QStringConverter::encodingForData(input)) {
        check(text == ansi, "a text without a byte-order mark is Windows-1250");
    }
    return 0;
}
