// Replaces a module file as the installation does and kills itself (SIGKILL,
// as a power loss would end it) at the step named on the command line:
//   vz-killable-replace <source> <target> <backup> <step number>
#include "run/install/InstallFiles.h"

#include <QString>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const int killAt = std::atoi(argv[4]);
    const vz::InstallFiles::ReplaceResult result
        = vz::InstallFiles::replaceKeepingBackup(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
            QString::fromLocal8Bit(argv[3]), [killAt](vz::InstallFiles::ReplaceStep step) {
                if (static_cast<int>(step) == killAt)
                    std::raise(SIGKILL);
            });
    return result.error == 0 && result.backupError == 0 ? 0 : 1;
}
