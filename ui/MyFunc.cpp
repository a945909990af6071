/*
 * Turns a kind number into a caption, icon and set of buttons, runs the box until it is closed,
 * and words the notice for a failed save.
 */
#include "ui/MyFunc.h"

#include <QApplication>
#include <QWidget>

namespace quillot {

int ShowMsg(const QString& text, int kind, QWidget* parent) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
        case 0: icon = QMessageBox::Critical; caption = QStringLiteral("错误提示"); break;
        case 1: icon = QMessageBox::Information; caption = QStringLiteral("提示信息"); break;
        case 2: icon = QMessageBox::Warning; caption = QStringLiteral("警告"); break;
        case 3:
            icon = QMessageBox::Question;
            caption = QStringLiteral("确认");
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        // An unknown kind leaves before the box is built; 0 is QMessageBox::NoButton, so the
        // caller can tell it from an answer.
        default: return 0;
    }
    if (parent == nullptr) parent = QApplication::activeWindow();
    QMessageBox box(icon, caption, text, buttons, parent);
    // Enter then answers Yes.
    if (kind == 3) box.setDefaultButton(QMessageBox::Yes);
    return box.exec();
}

QString WriteFailureText(const std::string& systemError) {
    return QStringLiteral("无法保存数据文件 System.ini，本次修改没有保存。\n%1")
        .arg(QString::fromStdString(systemError));
}

}  // namespace quillot
