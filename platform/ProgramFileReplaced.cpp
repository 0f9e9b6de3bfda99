#include "platform/ProgramFileReplaced.h"

#include <QFile>

#include <sys/stat.h>

namespace vz {

bool programFileReplaced(const QString& path)
{
    struct stat running { };
    struct stat onDisk { };
    // /proc/self/exe stays the running file, deleted or not.
    if (::stat("/proc/self/exe", &running) != 0 || ::stat(QFile::encodeName(path).constData(), &onDisk) != 0) {
        return false;
    }
    return running.st_dev != onDisk.st_dev || running.st_ino != onDisk.st_ino;
}

} // namespace vz
