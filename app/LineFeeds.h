#pragma once

#include <QString>

namespace vz {

// Log texts may carry Windows line ends; Qt breaks lines at '\n' only.
inline QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace vz
