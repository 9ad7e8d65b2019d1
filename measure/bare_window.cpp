// The reference for the start-up and memory figures: a bare Qt window of the program's size, started
// the same way, showing nothing; with --text it shows one line of text, so that it reads the font
// configuration and draws a glyph run as any window with a caption does.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(782, 650);
    if (text) {
        auto* line = new QLabel(QStringLiteral("Galerie erstellen"), &window);
        line->move(20, 20);
    }
    window.show();
    return application.exec();
}
