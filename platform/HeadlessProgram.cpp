/*
 * Tells from the first argument whether a command runs without a window, and replaces the current
 * process with the headless program beside the running file.
 */
#include "platform/HeadlessProgram.h"

#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vz::HeadlessProgram {

namespace {

// As a shell ends for a command it cannot run.
constexpr int CannotExecute = 127;

} // namespace

bool isHeadlessCommand(int argc, const char* const* argv)
{
    if (argc < 2 || argv[1] == nullptr) {
        return false;
    }
    // Only the first argument counts, and it must match exactly.
    return std::strcmp(argv[1], "status") == 0 || std::strcmp(argv[1], "--unattended") == 0;
}

QString runningFile()
{
    // Before any QCoreApplication exists, so not applicationFilePath().
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString windowProgramBeside(const QString& headlessFile)
{
    return QFileInfo(headlessFile).dir().filePath(QLatin1String(WindowProgramFileName));
}

int handOver(char** argv)
{
    const QString own = runningFile();
    // Without its own path the bare name is used; execv does not search PATH, so it then means the
    // current directory.
    const QString headless
        = own.isEmpty() ? QString::fromLatin1(FileName) : QFileInfo(own).dir().filePath(QLatin1String(FileName));
    const QByteArray path = QFile::encodeName(headless);
    ::execv(path.constData(), argv);
    // execv returns only on failure; errno is saved before later calls can overwrite it.
    const int error = errno;
    std::fprintf(stderr, "Program bez prozora '%s' ne može da se pokrene: %s\n", path.constData(),
        systemErrorText(error).toUtf8().constData());
    return CannotExecute;
}

} // namespace vz::HeadlessProgram
