// The yardstick of the start-up benchmark: the least a Qt Widgets program does
// to show a window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Prazan prozor"));
    window.setWindowTitle(QStringLiteral("TrivialQt"));
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}
