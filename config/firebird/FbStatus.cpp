#include "config/firebird/FbStatus.h"

#include <QByteArray>

namespace vz::fb {

Firebird::IMaster* master()
{
    return Firebird::fb_get_master_interface();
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
    return text.isEmpty() ? QStringLiteral("Unknown Firebird error") : text;
}

} // namespace vz::fb
