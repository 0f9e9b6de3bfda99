// Writes the program's tray picture as the desktop's icon, one PNG per size
// of the hicolor theme: <folder>/<n>x<n>/apps/vazazezaduz.png.
// Usage: vazazezaduz-icons <folder>
#include "app/Icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    // Drawing needs no display: the build machine has none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: vazazezaduz-icons <folder>\n", stderr);
        return 2;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments.at(1)).arg(size);
        const QString file = folder + QStringLiteral("/vazazezaduz.png");
        if (!QDir().mkpath(folder) || !vz::Icons::applicationPixmap(size).save(file, "PNG")) {
            std::fprintf(stderr, "vazazezaduz-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
