/*
 * Builds a small form that shows the account, takes a password with hidden characters, and reports
 * OK or Cancel through QDialog's accepted and rejected signals. It neither stores nor checks the
 * password: the owner reads password() after acceptance, while the dialog still exists.
 */
#include "ui/SyncPasswordDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillot {

SyncPasswordDialog::SyncPasswordDialog(const QString& account, bool keptInMemory, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("syncPasswordDialog"));
    setWindowTitle(QStringLiteral("日历同步"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("请输入同步帐户 %1 的密码：").arg(account), this);
    prompt->setObjectName(QStringLiteral("syncPasswordPrompt"));
    // The account comes from the data file: never markup.
    prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt);
    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setObjectName(QStringLiteral("syncPasswordEdit"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setMinimumWidth(260);
    layout->addWidget(passwordEdit_);
    if (keptInMemory) {
        auto* note = new QLabel(
            QStringLiteral("没有可用的密钥环：密码只在这次运行中使用，下次启动时需要重新输入。"),
            this);
        note->setObjectName(QStringLiteral("syncPasswordNote"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // button() returns null for a button the box lacks, so both must stay in the flags above.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("syncPasswordOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("syncPasswordCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Ties the window to the layout's size hint, so it fits with or without the note and the user
    // can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Returns the field's current text untrimmed, possibly empty, even after Cancel; the dialog's
// result tells the two apart.
QString SyncPasswordDialog::password() const {
    return passwordEdit_->text();
}

}  // namespace quillot
