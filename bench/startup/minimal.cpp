// The floor for start-up figures: the least a Qt Widgets program does before its
// window is on screen. Built with the same compiler and flags as the program.
//   startup_minimal [TEXT]               one label in a window of a fixed size
//   startup_minimal --laid-out [TEXT]    a label and a button in a layout: the window's
//                                        size comes from its text, measured before it shows

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool laidOut = argc > 1 && std::strcmp(argv[1], "--laid-out") == 0;
    const int textArgument = laidOut ? 2 : 1;
    const QString text = argc > textArgument ? QString::fromLocal8Bit(argv[textArgument])
                                             : QStringLiteral("Quillot");
    if (laidOut) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(text));
        layout->addWidget(new QPushButton(text));
        window.show();
        return QApplication::exec();
    }
    QLabel window(text);
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}
