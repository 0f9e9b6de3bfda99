#include "config/firebird/FbErrorText.h"

#include <ibase.h>

namespace vz {

namespace {

QString knownCause(const FbError& error)
{
    if (error.hasCode(isc_login)) {
        return QStringLiteral("Server baze je odbio prijavu: pogrešno korisničko ime ili lozinka.");
    }
    if (error.hasCode(isc_network_error)) {
        return QStringLiteral("Server baze nije dostupan: nije pokrenut ili ne prima veze.");
    }
    // The alias or the file it names does not exist on the server.
    if (error.hasCode(isc_io_error) && error.hasCode(isc_io_open_err)) {
        return QStringLiteral("Baza nije pronađena na serveru: proverite alias ili putanju baze.");
    }
    return {};
}

} // namespace

QString fbErrorText(const FbError& error)
{
    const QString cause = knownCause(error);
    return cause.isEmpty() ? error.message() : cause + QStringLiteral("\r\n") + error.message();
}

} // namespace vz
