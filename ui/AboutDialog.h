#pragma once

// The about box: product name, version, the maker's contacts and shop pages.

#include <QDialog>

#include "platform/Desktop.h"
#include "ui/Links.h"

class QFrame;
class QLabel;

namespace quillot {

// Controls carry object names for tests: "productLabel", "versionLabel", "authorLabel",
// "qqLabel", "emailCaptionLabel", "emailLink", "shopCaptionLabel", "shopPage2Link",
// "shopPage1Link", "thanksLabel", "bannerLabel", "upperRule", "lowerRule".
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // The maker's addresses come from `links`, the same set the main window uses.
    explicit AboutDialog(quillot::Desktop& desktop,
                         const quillot::WebLinks& links = quillot::DefaultWebLinks(),
                         QWidget* parent = nullptr);

protected:
    // The link labels open their addresses when clicked.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openMakerMail();
    void openShopPage2();
    void openShopPage1();

    quillot::Desktop& desktop_;
    quillot::WebLinks links_;

    QLabel* productLabel_ = nullptr;
    QFrame* upperRule_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QLabel* authorLabel_ = nullptr;
    QLabel* qqLabel_ = nullptr;
    QLabel* emailCaptionLabel_ = nullptr;
    QLabel* emailLink_ = nullptr;
    QLabel* shopCaptionLabel_ = nullptr;
    QLabel* shopPage2Link_ = nullptr;
    QLabel* shopPage1Link_ = nullptr;
    QFrame* lowerRule_ = nullptr;
    QLabel* thanksLabel_ = nullptr;
    QLabel* bannerLabel_ = nullptr;
};

}  // namespace quillot
