/*
 * Maps an errno value to a short Serbian phrase through one switch, where codes that come to the
 * same for a user share a text, and falls back to the C library's wording for the others. The
 * phrases start in lower case and have no full stop, so they can follow a caller's own words.
 */
#include "platform/SystemErrorText.h"

#include <cerrno>
#include <cstring>

namespace vz {

QString systemErrorText(int errorNumber)
{
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return QStringLiteral("pristup nije dozvoljen");
    case ENOENT:
        return QStringLiteral("fajl ili folder ne postoji");
    case EROFS:
        return QStringLiteral("sistem fajlova je samo za čitanje");
    case ENOSPC:
        return QStringLiteral("nema mesta na disku");
    case EDQUOT:
        return QStringLiteral("prekoračena je kvota diska");
    case EEXIST:
        return QStringLiteral("fajl već postoji");
    case EISDIR:
        return QStringLiteral("to je folder, a ne fajl");
    case ENOTDIR:
        return QStringLiteral("deo putanje nije folder");
    case EBUSY:
    // ETXTBSY comes, for example, from opening a running program's file for writing.
    case ETXTBSY:
        return QStringLiteral("fajl je zauzet");
    case EIO:
        return QStringLiteral("greška pri čitanju ili pisanju na disk");
    case ENAMETOOLONG:
        return QStringLiteral("ime fajla je predugačko");
    case ELOOP:
        return QStringLiteral("previše simboličkih linkova u putanji");
    // EMFILE is the limit of this process, ENFILE that of the whole system.
    case EMFILE:
    case ENFILE:
        return QStringLiteral("otvoreno je previše fajlova");
    case ENOMEM:
        return QStringLiteral("nema dovoljno memorije");
    // rename() gives this, as it cannot move a file across file systems.
    case EXDEV:
        return QStringLiteral("premeštanje na drugi sistem fajlova nije moguće");
    case ENOTEMPTY:
        return QStringLiteral("folder nije prazan");
    case ECONNREFUSED:
        return QStringLiteral("veza je odbijena");
    case ETIMEDOUT:
        return QStringLiteral("isteklo je vreme čekanja");
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT:
        return QStringLiteral("vrsta veze nije podržana");
    // EPROTO, 71 on Linux, gives "sistemska greška 71 (Protocol error)" when the system's texts
    // are English.
    default:
        return QStringLiteral("sistemska greška %1 (%2)")
            .arg(errorNumber)
            .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}

} // namespace vz
