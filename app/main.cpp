#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillot");
    QMessageBox::information(nullptr, "Quillot", "主窗口尚在建设中。");
    return 0;
}
