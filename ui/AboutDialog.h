#pragma once

// The about box: product name, version, the maker's contacts and shop pages.

#include <QDialog>

#include "platform/Desktop.h"
#include "ui/Links.h"

class QFrame;
class QLabel;

namespace quillot {

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // The maker's addresses come from `links`, the same set the main window uses.
    explicit AboutDialog(quillot::Desktop& desktop,
                         const quillot::WebLinks& links = quillot::DefaultWebLinks(),
                         QWidget* parent = nullptr);

    QLabel* Label1;
    QFrame* Bevel1;
    QLabel* Lbl_Version;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label8;
    QLabel* Label5;
    QLabel* Label9;
    QLabel* Label6;
    QFrame* Bevel2;
    QLabel* Label7;
    QLabel* Image2;

protected:
    // The link labels open their addresses when clicked.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Label8Click();
    void Label9Click();
    void Label6Click();

    quillot::Desktop& desktop_;
    quillot::WebLinks links_;
};

}  // namespace quillot
