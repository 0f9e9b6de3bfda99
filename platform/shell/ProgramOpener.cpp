/*
 * Starts programs detached, so they outlive this one.
 */
#include "platform/shell/ProgramOpener.h"

#include <QProcess>

namespace vz {

bool DetachedProgramOpener::open(const QString& path, Show /*show*/)
{
    return QProcess::startDetached(path, {});
}

} // namespace vz
