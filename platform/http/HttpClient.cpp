#include "platform/http/HttpClient.h"

namespace vz {

HttpError::HttpError(const QString& message, int status)
    : std::runtime_error(message.toStdString())
    , m_status(status)
{
}

QString HttpClient::withScheme(const QString& location)
{
    // Only these two are ever fetched; anything else (no scheme, "ftp://", ...)
    // is taken as a host name, as the original client did.
    if (location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        return location;
    }
    return QStringLiteral("http://") + location;
}

} // namespace vz
