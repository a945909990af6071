#pragma once

// The mobile number lookup window: shows where a number is registered, as the
// lookup service (or the offline data) answers, and which source answered.

#include <QDialog>
#include <filesystem>

#include "platform/MobileLookupService.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillot {

class MobileLookupDialog : public QDialog {
    Q_OBJECT

public:
    explicit MobileLookupDialog(const std::filesystem::path& dataFile, QWidget* parent = nullptr);

    // The lookup behind the window, for its limits.
    MobileLookupService& service() { return service_; }

public slots:
    // Looks up the number in the number field; ignored while a lookup runs.
    void lookUp();

signals:
    // The outcome of a lookup is on screen and the button is enabled again.
    void lookupFinished();

private slots:
    void showResult(const quillot::MobileLookupResult& result);

private:
    QString sourceNote(const MobileLookupResult& result) const;
    QString addressNote() const;
    void showFields(const MobileLookupFields& fields);
    void setResultRowsVisible(bool visible);

    MobileLookupService service_;
    QLineEdit* numberEdit_;
    QPushButton* lookUpButton_;
    QGroupBox* resultGroup_;
    QList<QLabel*> captions_;
    QList<QLineEdit*> fields_;
    QLabel* errorLabel_;
    QLabel* sourceNote_;
};

}  // namespace quillot
