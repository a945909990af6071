#include "ui/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QWidget>
#include <memory>

#include "ui/Controls.h"

namespace quillot {
namespace {

// The width a title bar needs to show `caption` whole beside the window manager's
// buttons, in `font`.
int CaptionRoom(const QString& caption, const QFont& font) {
    // Window managers draw the caption in a bold face between square buttons about a
    // line and a half high: a window icon, minimise, maximise and close, as openbox
    // does. Qt's own allowance for the caption is too small for those.
    QFont title = font;
    title.setBold(true);
    const QFontMetrics metrics(title);
    const int button = metrics.height() + 8;
    return metrics.horizontalAdvance(caption) + 4 * button + metrics.height();
}

// A box of `kind` over `parent`, not yet shown.
QMessageBox* MakeMessageBox(MessageKind kind, const QString& text, QWidget* parent) {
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
    auto* box = new QMessageBox(icon, caption, text, buttons, parent);
    // The texts name files and quote System.ini: never markup.
    box->setTextFormat(Qt::PlainText);
    if (kind == MessageKind::Question) box->setDefaultButton(QMessageBox::Yes);
    // The box sizes itself to its text; a strut across its grid keeps it at least as wide
    // as its title bar needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()); grid != nullptr) {
        grid->addItem(new QSpacerItem(CaptionRoom(caption, box->font()), 0, QSizePolicy::Fixed,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

}  // namespace

int showMessage(MessageKind kind, const QString& text, QWidget* parent) {
    if (parent == nullptr) parent = QApplication::activeWindow();
    const std::unique_ptr<QMessageBox> box(MakeMessageBox(kind, text, parent));
    return box->exec();
}

QMessageBox* openMessage(MessageKind kind, const QString& text, QWidget* parent) {
    QMessageBox* box = MakeMessageBox(kind, text, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

QString WriteFailureText(const std::filesystem::path& dataFile, const IoStatus& status,
                         DataFileAction action) {
    return ToQString(DataFileFailureText(dataFile, status, action));
}

}  // namespace quillot
