// Unpacks a ZIP as the installation does and kills itself (SIGKILL, as a
// power loss or a killed program would end it) at the first entry the
// extraction refuses; an error ends it with exit code 3 and its message:
//   vz-killable-unpack <zip> <target folder>
#include "run/install/ArchiveExtractor.h"

#include <QString>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        return 2;
    }
    try {
        vz::ArchiveExtractor zip(QString::fromLocal8Bit(argv[1]), vz::ArchiveExtractor::Format::Zip);
        zip.extractAll(QString::fromLocal8Bit(argv[2]), [](const QString&, const QString&) { std::raise(SIGKILL); });
    } catch (const vz::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
    return 1;
}
