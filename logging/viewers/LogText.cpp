#include "logging/viewers/LogText.h"

#include "support/Win1250.h"

#include <QFile>
#include <QStringDecoder>

namespace vz {

QString decodeLogText(const QByteArray& bytes)
{
    // Without a hint for the first character this looks at byte-order marks only.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    if (!marked) {
        return fromAnsi(bytes);
    }
    QStringDecoder decoder(*marked); // drops the mark
    return decoder.decode(bytes);
}

LogTextResult readLogText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, file.errorString()};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {std::nullopt, file.errorString()};
    }
    return {decodeLogText(bytes), QString()};
}

} // namespace vz
