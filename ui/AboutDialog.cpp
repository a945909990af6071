#include "ui/AboutDialog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

#include "core/Version.h"
#include "ui/Appearance.h"
#include "ui/Links.h"

namespace quillot {

namespace {

constexpr int kClientWidth = 308;
constexpr int kClientHeight = 239;
constexpr int kBannerHeight = 52;

QLabel* MakeLabel(const char* name, const QString& text, const QRect& geometry, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    return label;
}

QFrame* MakeRule(const char* name, int top, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(4, top, kClientWidth - 8, 2);
    return line;
}

// Blue, underlined and with a hand cursor, as a link in a browser looks.
void MakeLinkLook(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ReadableOn(Qt::blue, palette.color(QPalette::Window)));
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
}

// The banner under the credits: a quill over a sky-blue band with the product name.
QPixmap MakeBanner() {
    QPixmap banner(kClientWidth, kBannerHeight);
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, kClientWidth, kBannerHeight);
    sky.setColorAt(0.0, QColor(24, 72, 140));
    sky.setColorAt(1.0, QColor(120, 180, 230));
    painter.fillRect(banner.rect(), sky);

    // Soft waves along the bottom edge.
    painter.setPen(Qt::NoPen);
    for (int wave = 0; wave < 3; ++wave) {
        QPainterPath path;
        const int base = kBannerHeight - 10 + wave * 4;
        path.moveTo(0, base);
        for (int x = 0; x <= kClientWidth; x += 44) {
            path.quadTo(x + 11, base - 6, x + 22, base);
            path.quadTo(x + 33, base + 6, x + 44, base);
        }
        path.lineTo(kClientWidth, kBannerHeight);
        path.lineTo(0, kBannerHeight);
        path.closeSubpath();
        painter.setBrush(QColor(255, 255, 255, 40 + wave * 25));
        painter.drawPath(path);
    }

    // The quill: a leaf-shaped vane with its shaft.
    painter.save();
    painter.translate(34, 26);
    painter.rotate(-35);
    QPainterPath vane;
    vane.moveTo(0, -20);
    vane.cubicTo(9, -12, 9, 8, 0, 20);
    vane.cubicTo(-9, 8, -9, -12, 0, -20);
    painter.setBrush(QColor(250, 250, 245));
    painter.drawPath(vane);
    painter.setPen(QPen(QColor(80, 90, 110), 1.5));
    painter.drawLine(QPointF(0, -18), QPointF(0, 26));
    painter.restore();

    QFont title = QApplication::font();
    title.setPixelSize(22);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(64, 4, kClientWidth - 72, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quillot"));
    QFont motto = QApplication::font();
    motto.setPixelSize(11);
    painter.setFont(motto);
    painter.drawText(QRect(66, 30, kClientWidth - 72, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("备忘提醒 · 视力保护 · 万年历"));
    return banner;
}

}  // namespace

AboutDialog::AboutDialog(quillot::Desktop& desktop, const quillot::WebLinks& links, QWidget* parent)
    : QDialog(parent), desktop_(desktop), links_(links) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("关于"));
    // Opened modally: minimised, it would leave the program blocked with nothing on
    // screen, so the border has no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    // The face colour of the desktop; the font in the size the box was laid out for.
    setAutoFillBackground(true);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    setFont(font);

    productLabel_ =
        MakeLabel("productLabel", QStringLiteral("Quillot"), QRect(97, 8, 136, 20), this);
    upperRule_ = MakeRule("upperRule", 29, this);
    versionLabel_ =
        MakeLabel("versionLabel",
                  QStringLiteral("Version:     ") +
                      QLatin1String(kQuillotVersion.data(), qsizetype(kQuillotVersion.size())),
                  QRect(13, 31, 185, 20), this);
    authorLabel_ = MakeLabel("authorLabel", QStringLiteral("作者：Quillot 开发组"),
                             QRect(13, 54, 247, 18), this);
    qqLabel_ = MakeLabel("qqLabel", QStringLiteral("QQ：暂未开通"), QRect(13, 72, 196, 13), this);
    emailCaptionLabel_ =
        MakeLabel("emailCaptionLabel", QStringLiteral("Email:"), QRect(13, 93, 48, 13), this);
    emailLink_ = MakeLabel("emailLink", links_.makerEmail, QRect(65, 91, 129, 16), this);
    shopCaptionLabel_ =
        MakeLabel("shopCaptionLabel", QStringLiteral("E-Shop:"), QRect(13, 113, 50, 16), this);
    shopPage2Link_ =
        MakeLabel("shopPage2Link", links_.shopPage2.toString(), QRect(66, 112, 191, 16), this);
    shopPage1Link_ =
        MakeLabel("shopPage1Link", links_.shopPage1.toString(), QRect(66, 135, 191, 16), this);
    lowerRule_ = MakeRule("lowerRule", 153, this);
    // Two lines of 11-pixel text, ending inside the box and above the banner.
    thanksLabel_ =
        MakeLabel("thanksLabel",
                  QStringLiteral("感谢每一位使用并提出意见的朋友，\n愿它帮您记住每一件要紧的事。"),
                  QRect(14, 158, kClientWidth - 18, kClientHeight - kBannerHeight - 158), this);
    bannerLabel_ = new QLabel(this);
    bannerLabel_->setObjectName(QStringLiteral("bannerLabel"));
    bannerLabel_->setGeometry(0, kClientHeight - kBannerHeight, kClientWidth, kBannerHeight);
    bannerLabel_->setScaledContents(true);
    bannerLabel_->setPixmap(MakeBanner());

    for (QLabel* link : {emailLink_, shopPage2Link_, shopPage1Link_}) {
        MakeLinkLook(link);
        // Sized to its text, as the labels were laid out to be: an address longer than
        // the place given to it still shows whole.
        link->resize(std::max(link->width(), link->sizeHint().width()), link->height());
        link->installEventFilter(this);
    }
    shopPage2Link_->setToolTip(QStringLiteral("欢迎光临淘宝E-Shop"));
    shopPage1Link_->setToolTip(QStringLiteral("欢迎光临淘宝E-Shop"));
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* label = qobject_cast<QLabel*>(watched);
        // A click is a release of the left button over the label it was pressed on.
        if (label != nullptr && mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            if (label == emailLink_) {
                openMakerMail();
                return true;
            }
            if (label == shopPage2Link_) {
                openShopPage2();
                return true;
            }
            if (label == shopPage1Link_) {
                openShopPage1();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The desktop's answer is not looked at: an address nobody takes leaves the box as it is.
void AboutDialog::openMakerMail() {
    desktop_.openUrl(links_.makerMailUrl());
}

void AboutDialog::openShopPage2() {
    desktop_.openUrl(links_.shopPage2);
}

void AboutDialog::openShopPage1() {
    desktop_.openUrl(links_.shopPage1);
}

}  // namespace quillot
