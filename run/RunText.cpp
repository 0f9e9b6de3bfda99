#include "run/RunText.h"

#include "platform/SystemErrorText.h"

namespace vz {

QString JoinLines(const QString& text)
{
    QString joined = text;
    joined.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return joined;
}

QString SysErrorText(unsigned int code)
{
    QString message = SystemErrorText(static_cast<int>(code));
    message.remove(QStringLiteral("\r\n"));
    return message;
}

} // namespace vz
