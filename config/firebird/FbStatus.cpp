#include "config/firebird/FbStatus.h"

#include "config/firebird/FbError.h"
#include "platform/DynamicLibrary.h"

#include <QByteArray>

namespace vz::fb {

Firebird::IMaster* master()
{
    // The client library is loaded at the first database use, not with the
    // program, so that the window can show before it. It stays loaded for
    // the rest of the process: the engine it starts keeps threads of its own.
    static const DynamicLibrary* const client = new DynamicLibrary({"libfbclient.so.2", "libfbclient.so"});
    using MasterEntry = Firebird::IMaster* (*)();
    static const auto entry = reinterpret_cast<MasterEntry>(client->symbol("fb_get_master_interface"));
    if (entry == nullptr) {
        throw FbError(client->isLoaded()
                ? QStringLiteral("Klijentska biblioteka Firebird-a nema fb_get_master_interface.")
                : QStringLiteral("Klijentska biblioteka Firebird-a se ne može učitati: %1").arg(client->errorText()));
    }
    return entry();
}

Firebird::IUtil* util()
{
    return master()->getUtilInterface();
}

QString statusText(Firebird::IStatus* status)
{
    // formatStatus cuts the text at the buffer's end; grow until it fits.
    QByteArray buffer(1024, '\0');
    for (;;) {
        const unsigned length = util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()), status);
        if (length + 1 < static_cast<unsigned>(buffer.size()) || buffer.size() >= qsizetype {64} * 1024) {
            buffer.truncate(qMin<qsizetype>(length, buffer.size()));
            break;
        }
        buffer.resize(buffer.size() * 4);
    }
    QString text = QString::fromUtf8(buffer).trimmed();
    return text.isEmpty() ? QStringLiteral("Nepoznata greška Firebird-a") : text;
}

QList<long> statusCodes(Firebird::IStatus* status)
{
    QList<long> codes;
    const intptr_t* vector = status->getErrors();
    // Bounded: a vector is a few dozen entries, ended by isc_arg_end.
    for (int i = 0; vector && vector[i] != isc_arg_end && i < 256; i += 2) {
        if (vector[i] == isc_arg_gds) {
            codes << static_cast<long>(vector[i + 1]);
        }
    }
    return codes;
}

} // namespace vz::fb
