#include "ui/EyeRestScreen.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <climits>

#include "core/EyeRest.h"
#include "platform/Sound.h"
#include "ui/Appearance.h"
#include "ui/Controls.h"

// The picture lives in a static library: its resources must be pulled in by hand, from
// outside any namespace.
static void InitEyeRestResources() {
    Q_INIT_RESOURCE(scene);
}

namespace quillot {

namespace {

constexpr auto kBuiltInPicture = ":/scene/builtin.jpg";
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 28;
constexpr int kInfoWidth = 379;
constexpr int kInfoHeight = 23;

QFont EyeRestFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

QToolButton* MakeEyeRestButton(const QString& caption, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setFont(EyeRestFont());
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    // A light face of their own, so the green caption reads on any picture, a black one
    // included (4.5:1 over black and over white).
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: #006400; border: none; border-radius: 3px;"
                       " background: rgba(255, 255, 255, 205); }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 230); }"
                       "QToolButton:pressed { background: rgba(230, 230, 230, 235); }"));
    button->resize(kButtonWidth, kButtonHeight);
    return button;
}

QRect PrimaryScreenGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

void EyeRestPicture::mousePressEvent(QMouseEvent* event) {
    afterDoubleClick_ = false;
    QLabel::mousePressEvent(event);
}

void EyeRestPicture::mouseReleaseEvent(QMouseEvent* event) {
    // The second release of a double click is not a click of its own.
    const bool isClick = event->button() == Qt::LeftButton && !afterDoubleClick_ &&
                         rect().contains(event->position().toPoint());
    afterDoubleClick_ = false;
    QLabel::mouseReleaseEvent(event);
    if (isClick) emit clicked();
}

void EyeRestPicture::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    afterDoubleClick_ = true;
    emit doubleClicked();
}

EyeRestScreen::EyeRestScreen(quillot::SoundPlayerFactory musicFactory)
    : QDialog(nullptr), musicFactory_(std::move(musicFactory)) {
    InitEyeRestResources();
    if (!musicFactory_) musicFactory_ = quillot::MediaSoundPlayerFactory();
    randomIndex_ = [](int count) {
        return static_cast<int>(QRandomGenerator::global()->bounded(count));
    };
    setObjectName(QStringLiteral("eyeRestScreen"));
    setWindowTitle(QStringLiteral("视力保护"));

    picture_ = new EyeRestPicture(this);
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setScaledContents(true);
    picture_->setPixmap(QPixmap(QString::fromLatin1(kBuiltInPicture)));
    picture_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(picture_, &EyeRestPicture::clicked, this, &EyeRestScreen::showNextPicture);
    connect(picture_, &EyeRestPicture::doubleClicked, this, &EyeRestScreen::close);

    nextButton_ = MakeEyeRestButton(QStringLiteral("下一张"), this);
    nextButton_->setObjectName(QStringLiteral("nextButton"));
    connect(nextButton_, &QToolButton::clicked, this, &EyeRestScreen::showNextPicture);
    exitButton_ = MakeEyeRestButton(QStringLiteral("退出"), this);
    exitButton_->setObjectName(QStringLiteral("exitButton"));
    connect(exitButton_, &QToolButton::clicked, this, &EyeRestScreen::close);

    infoLabel_ = new QLabel(this);
    infoLabel_->setObjectName(QStringLiteral("infoLabel"));
    infoLabel_->setFont(EyeRestFont());
    infoLabel_->setAutoFillBackground(true);  // not transparent: readable on any picture
    QPalette palette = infoLabel_->palette();
    palette.setColor(QPalette::WindowText,
                     ReadableOn(QColor(0, 0x80, 0), palette.color(QPalette::Window)));
    infoLabel_->setPalette(palette);
    infoLabel_->resize(kInfoWidth, kInfoHeight);
    infoLabel_->hide();

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("menu"));
    QAction* exitAction = menu_->addAction(QStringLiteral("退出"));
    exitAction->setObjectName(QStringLiteral("exitAction"));
    QAction* nextAction = menu_->addAction(QStringLiteral("下一张"));
    nextAction->setObjectName(QStringLiteral("nextAction"));
    connect(exitAction, &QAction::triggered, this, &EyeRestScreen::close);
    connect(nextAction, &QAction::triggered, this, &EyeRestScreen::showNextPicture);
    connect(picture_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(picture_->mapToGlobal(at)); });

    stayTimer_ = new QTimer(this);
    stayTimer_->setObjectName(QStringLiteral("stayTimer"));
    stayTimer_->setSingleShot(true);
    // A coarse timer may close a long stay seconds late.
    stayTimer_->setTimerType(Qt::PreciseTimer);
    connect(stayTimer_, &QTimer::timeout, this, &EyeRestScreen::close);

    // Above everything, no frame, over the whole primary screen.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const QRect screen = PrimaryScreenGeometry();
    if (QScreen* primary = QGuiApplication::primaryScreen()) setScreen(primary);
    setGeometry(screen);
    setWindowState(Qt::WindowFullScreen);
    placeControls();
}

EyeRestScreen::~EyeRestScreen() {
    stopMusic();
}

void EyeRestScreen::placeControls() {
    const int width = this->width();
    const int height = this->height();
    picture_->setGeometry(0, 0, width, height);
    const int rowTop = height - 50;
    nextButton_->move(width - 200, rowTop);
    exitButton_->move(nextButton_->x() + nextButton_->width() + 20, rowTop);
    // 60 pixels from the screen's left edge, in the buttons' row.
    infoLabel_->move(60, rowTop);
    nextButton_->raise();
    exitButton_->raise();
    infoLabel_->raise();
}

void EyeRestScreen::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeControls();
}

void EyeRestScreen::setPreview(const std::vector<std::string>& pictures, bool isUseMusic,
                               const QString& musicPath) {
    previewPictures_ = pictures;
    isUseMusicPreview_ = isUseMusic;
    musicPathPreview_ = musicPath;
    isPreview_ = true;
}

void EyeRestScreen::setPictures(const std::vector<std::string>& pictures) {
    pictures_ = pictures;
}

void EyeRestScreen::setMusic(bool isUseMusic, const QString& musicPath) {
    isUseMusic_ = isUseMusic;
    musicPath_ = musicPath;
}

const std::vector<std::string>& EyeRestScreen::windowList() const {
    return isPreview_ ? previewPictures_ : pictures_;
}

bool EyeRestScreen::loadPicture(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Read no larger than needed to cover the screen: the picture is stretched to it
    // anyway, and a photo of many megapixels read whole would pass Qt's memory limit
    // for images and be refused.
    if (const QSize stored = reader.size(); stored.isValid()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        QSize target =
            PrimaryScreenGeometry().size() * (screen != nullptr ? screen->devicePixelRatio() : 1.0);
        // The size read is before the turn a camera asks for.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) target.transpose();
        target = stored.scaled(target, Qt::KeepAspectRatioByExpanding);
        if (target.width() < stored.width() && !target.isEmpty()) reader.setScaledSize(target);
    }
    const QImage image = reader.read();
    // A file that is not a picture we can read is passed over: the picture on
    // screen stays.
    if (image.isNull()) return false;
    picture_->setPixmap(QPixmap::fromImage(image));
    shownPicturePath_ = path;
    return true;
}

void EyeRestScreen::showOpeningPicture(bool isRandom) {
    openingPicturePath_.clear();
    const std::vector<std::string>& list = windowList();
    if (list.empty()) return;
    int index = 0;
    if (isRandom) {
        const int count = static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX));
        index = std::clamp(randomIndex_(count), 0, count - 1);
    }
    const QString path = ToQString(list[static_cast<std::size_t>(index)]);
    if (loadPicture(path)) openingPicturePath_ = path;
}

void EyeRestScreen::startStayTimer(int milliseconds) {
    // 0 means the screen stays until the user leaves it.
    if (milliseconds <= 0) {
        stayTimer_->stop();
        return;
    }
    stayTimer_->start(milliseconds);
}

void EyeRestScreen::setEyeSightInfo(int eyeSightMinutes) {
    infoLabel_->setText(QString::number(eyeSightMinutes) +
                        QStringLiteral("分钟时间到,请注意保护视力......"));
    // At least its designed width; wider when a long number would cut the text.
    infoLabel_->resize(std::max(kInfoWidth, infoLabel_->sizeHint().width() + 4), kInfoHeight);
    infoLabel_->show();
    placeControls();
}

void EyeRestScreen::showNextPicture() {
    const std::vector<std::string>& list = windowList();
    const std::optional<std::size_t> position =
        quillot::NextEyeRestPicture(list, openingPicturePath_.toStdString(), next_);
    if (!position) return;
    // A missing or unreadable file leaves the picture on screen; the next request
    // goes on from this position.
    loadPicture(ToQString(list[*position]));
}

void EyeRestScreen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (musicStarted_) return;
    musicStarted_ = true;
    const bool isUseMusic = isPreview_ ? isUseMusicPreview_ : isUseMusic_;
    const QString musicPath = isPreview_ ? musicPathPreview_ : musicPath_;
    // A missing file means a quiet screen, nothing more.
    if (!isUseMusic || musicPath.isEmpty() || !QFileInfo(musicPath).isFile()) return;
    music_ = musicFactory_();
    if (music_) music_->play(musicPath);
}

void EyeRestScreen::stopMusic() {
    if (!music_) return;
    music_->stop();
    music_.reset();
}

void EyeRestScreen::done(int result) {
    stayTimer_->stop();
    stopMusic();
    QDialog::done(result);
}

}  // namespace quillot
