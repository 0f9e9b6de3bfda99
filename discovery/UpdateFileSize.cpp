#include "discovery/UpdateFileSize.h"

namespace vz {

namespace {

// "1 bajt", "2 bajta", "5 bajtova", "21 bajt", "12 bajtova".
QString bytes(qint64 count)
{
    const qint64 lastTwo = count % 100;
    const qint64 last = count % 10;
    if (last == 1 && lastTwo != 11) {
        return QStringLiteral("%1 bajt").arg(count);
    }
    // 122 gives "bajta", but 112 ends in 12 and falls through to "bajtova".
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        return QStringLiteral("%1 bajta").arg(count);
    }
    return QStringLiteral("%1 bajtova").arg(count);
}

QString tooLarge(qint64 size)
{
    // 8388608 / 1048576 gives "8 MiB".
    const QString limit = QStringLiteral("%1 MiB").arg(MaxUpdateFileBytes / (qint64 {1024} * 1024));
    if (size < 0) {
        return QStringLiteral("Fajl sa opisom ažuriranja je prevelik (više od %1)").arg(limit);
    }
    return QStringLiteral("Fajl sa opisom ažuriranja je prevelik (%1, najviše %2)").arg(bytes(size), limit);
}

} // namespace

UpdateFileTooLargeError::UpdateFileTooLargeError(qint64 size)
    : Error(tooLarge(size))
{
}

} // namespace vz
