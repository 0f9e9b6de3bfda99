#include "run/install/ModuleAddress.h"

#include "platform/http/HttpClient.h"

#include <QStringView>

#include <algorithm>

namespace vz {

QString addressFileExtension(const QString& url)
{
    // Read as it is fetched: without a scheme the address starts with the host.
    const QString location = HttpClient::withScheme(url.trimmed());
    const qsizetype hostStart = location.indexOf(QLatin1String("://")) + 3;
    qsizetype end = location.size();
    for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = location.indexOf(mark, hostStart);
        if (at >= 0 && at < end) {
            end = at;
        }
    }
    const qsizetype pathStart = location.indexOf(QLatin1Char('/'), hostStart);
    if (pathStart < 0 || pathStart >= end) {
        return {};
    }
    const QStringView path = QStringView(location).sliced(pathStart, end - pathStart);
    const qsizetype segmentStart
        = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < segmentStart) {
        return {};
    }
    return path.sliced(dot).toString();
}

} // namespace vz
