// The floor for start-up figures: the least a Qt Widgets program does before its
// window is on screen. Built with the same compiler and flags as the program.
//   startup_minimal [TEXT]    the label's text (default "Quillot")

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Quillot"));
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}
