#include "run/RunText.h"

#include <QFileInfo>

#include <cstring>

namespace vz {

QString JoinLines(const QString& text)
{
    QString joined = text;
    joined.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return joined;
}

QString SysErrorText(unsigned int code)
{
    char buffer[256] = {};
    // The GNU form may return a static text instead of filling the buffer.
    const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    QString message = QString::fromLocal8Bit(text);
    message.remove(QStringLiteral("\r\n"));
    return message;
}

bool isRunnableFile(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

} // namespace vz
