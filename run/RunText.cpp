#include "run/RunText.h"

#include "platform/SystemErrorText.h"

#include <QFileInfo>

namespace vz {

QString JoinLines(const QString& text)
{
    QString joined = text;
    joined.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return joined;
}

QString SysErrorText(unsigned int code)
{
    QString message = systemErrorText(static_cast<int>(code));
    message.remove(QStringLiteral("\r\n"));
    return message;
}

bool isRunnableFile(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

} // namespace vz
