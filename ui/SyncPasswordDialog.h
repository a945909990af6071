#pragma once

// Asks for the sync password at start when the secret store has none to give. It is
// not modal and has no event loop of its own: reminders keep coming meanwhile, and
// the program works offline while it waits.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace quillot {

class SyncPasswordDialog : public QDialog {
    Q_OBJECT

public:
    // `account` is "user@server"; `keptInMemory`: there is no secret store, and the
    // window says that the password lasts for this run only.
    SyncPasswordDialog(const QString& account, bool keptInMemory, QWidget* parent = nullptr);

    QString password() const;

private:
    QLineEdit* passwordEdit_;
};

}  // namespace quillot
