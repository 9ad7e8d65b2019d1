// The reference for the start-up and memory figures: a bare Qt window of the program's size, started
// the same way, showing nothing.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(782, 650);
    window.show();
    return application.exec();
}
