/*
 * Stores the message as UTF-8 in the exception and converts it back to QString.
 */
#include "config/firebird/FbError.h"

namespace vz {

FbError::FbError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString FbError::message() const
{
    return QString::fromUtf8(what());
}

} // namespace vz
