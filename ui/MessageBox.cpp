#include "ui/MessageBox.h"

#include <QApplication>
#include <QWidget>

#include "ui/Controls.h"

namespace quillot {

int showMessage(MessageKind kind, const QString& text, QWidget* parent) {
    QMessageBox::Icon icon = QMessageBox::Critical;
    QString caption;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
        case MessageKind::Error:
            icon = QMessageBox::Critical;
            caption = QStringLiteral("错误提示");
            break;
        case MessageKind::Information:
            icon = QMessageBox::Information;
            caption = QStringLiteral("提示信息");
            break;
        case MessageKind::Warning:
            icon = QMessageBox::Warning;
            caption = QStringLiteral("警告");
            break;
        case MessageKind::Question:
            icon = QMessageBox::Question;
            caption = QStringLiteral("确认");
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
    }
    if (parent == nullptr) parent = QApplication::activeWindow();
    QMessageBox box(icon, caption, text, buttons, parent);
    // The texts name files and quote System.ini: never markup.
    box.setTextFormat(Qt::PlainText);
    if (kind == MessageKind::Question) box.setDefaultButton(QMessageBox::Yes);
    return box.exec();
}

QString WriteFailureText(const std::filesystem::path& dataFile, const IoStatus& status,
                         DataFileAction action) {
    return ToQString(DataFileFailureText(dataFile, status, action));
}

}  // namespace quillot
