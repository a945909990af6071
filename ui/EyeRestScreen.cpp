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
#include "platform/Music.h"

// The picture lives in a static library: its resources must be pulled in by hand, from
// outside any namespace.
static void InitSceneResources() {
    Q_INIT_RESOURCE(scene);
}

namespace quillot {

namespace {

constexpr auto kBuiltInPicture = ":/scene/builtin.jpg";
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 28;
constexpr int kInfoWidth = 379;
constexpr int kInfoHeight = 23;

QFont SceneFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

QToolButton* MakeSceneButton(const QString& caption, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setFont(SceneFont());
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    // A light face of their own, so the green caption reads on any picture.
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: #008000; border: none; border-radius: 3px;"
                       " background: rgba(255, 255, 255, 170); }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 220); }"
                       "QToolButton:pressed { background: rgba(230, 230, 230, 230); }"));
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
    if (isClick && OnClick) OnClick();
}

void EyeRestPicture::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    afterDoubleClick_ = true;
    if (OnDoubleClick) OnDoubleClick();
}

EyeRestScreen::EyeRestScreen(quillot::SoundPlayerFactory musicFactory)
    : QDialog(nullptr), musicFactory_(std::move(musicFactory)) {
    InitSceneResources();
    if (!musicFactory_) musicFactory_ = quillot::MusicPlayerFactory();
    RandomIndex = [](int count) {
        return static_cast<int>(QRandomGenerator::global()->bounded(count));
    };
    setObjectName(QStringLiteral("eyeRestScreen"));
    setWindowTitle(QStringLiteral("视力保护"));

    Image1 = new EyeRestPicture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(QString::fromLatin1(kBuiltInPicture)));
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    Image1->OnClick = [this] { Image1Click(); };
    Image1->OnDoubleClick = [this] { Image1DblClick(); };

    btn_next = MakeSceneButton(QStringLiteral("下一张"), this);
    btn_next->setObjectName(QStringLiteral("btn_next"));
    connect(btn_next, &QToolButton::clicked, this, [this] { btn_nextClick(); });
    btn_exit = MakeSceneButton(QStringLiteral("退出"), this);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    connect(btn_exit, &QToolButton::clicked, this, [this] { btn_exitClick(); });

    Lab_Info = new QLabel(this);
    Lab_Info->setObjectName(QStringLiteral("Lab_Info"));
    Lab_Info->setFont(SceneFont());
    Lab_Info->setAutoFillBackground(true);  // not transparent: readable on any picture
    QPalette palette = Lab_Info->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0x80, 0));
    Lab_Info->setPalette(palette);
    Lab_Info->resize(kInfoWidth, kInfoHeight);
    Lab_Info->hide();

    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(QStringLiteral("退出"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(QStringLiteral("下一张"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Image1->mapToGlobal(at)); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    // A coarse timer may close a long stay seconds late.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    FormCreate();
}

EyeRestScreen::~EyeRestScreen() {
    StopMusic();
}

void EyeRestScreen::FormCreate() {
    isPreview_ = false;
    next_ = -1;
    // Above everything, no frame, over the whole primary screen.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const QRect screen = PrimaryScreenGeometry();
    if (QScreen* primary = QGuiApplication::primaryScreen()) setScreen(primary);
    setGeometry(screen);
    setWindowState(Qt::WindowFullScreen);
    PlaceControls();
}

void EyeRestScreen::PlaceControls() {
    const int width = this->width();
    const int height = this->height();
    Image1->setGeometry(0, 0, width, height);
    const int rowTop = height - 50;
    btn_next->move(width - 200, rowTop);
    btn_exit->move(btn_next->x() + btn_next->width() + 20, rowTop);
    // 60 pixels from the screen's left edge, in the buttons' row.
    Lab_Info->move(60, rowTop);
    btn_next->raise();
    btn_exit->raise();
    Lab_Info->raise();
}

void EyeRestScreen::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceControls();
}

void EyeRestScreen::SetInitPreivew(const std::vector<std::string>& aPreviewScenePaths,
                                   bool aIsUseMusic_Preview, const QString& aMusicPath_Preview) {
    previewScenePaths_ = aPreviewScenePaths;
    isUseMusicPreview_ = aIsUseMusic_Preview;
    musicPathPreview_ = aMusicPath_Preview;
    isPreview_ = true;
}

void EyeRestScreen::SetScenePaths(const std::vector<std::string>& scenePaths) {
    scenePaths_ = scenePaths;
}

void EyeRestScreen::SetMusic(bool isUseMusic, const QString& musicPath) {
    isUseMusic_ = isUseMusic;
    musicPath_ = musicPath;
}

const std::vector<std::string>& EyeRestScreen::WindowList() const {
    return isPreview_ ? previewScenePaths_ : scenePaths_;
}

bool EyeRestScreen::LoadPicture(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A file that is not a picture we can read is passed over: the picture on
    // screen stays.
    if (image.isNull()) return false;
    Image1->setPixmap(QPixmap::fromImage(image));
    shownPicturePath_ = path;
    return true;
}

void EyeRestScreen::ShowOpeningPicture(bool isSceneRandom) {
    iniScenePath_.clear();
    const std::vector<std::string>& list = WindowList();
    if (list.empty()) return;
    int index = 0;
    if (isSceneRandom) {
        const int count = static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX));
        index = std::clamp(RandomIndex(count), 0, count - 1);
    }
    const QString path = QString::fromStdString(list[static_cast<std::size_t>(index)]);
    if (LoadPicture(path)) iniScenePath_ = path;
}

void EyeRestScreen::StartStayTimer(int milliseconds) {
    // 0 means the screen stays until the user leaves it.
    if (milliseconds <= 0) {
        Timer1->stop();
        return;
    }
    Timer1->start(milliseconds);
}

void EyeRestScreen::SetEyeSightInfo(int eyeSightMinutes) {
    Lab_Info->setText(QString::number(eyeSightMinutes) +
                      QStringLiteral("分钟时间到,请注意保护视力......"));
    // At least its designed width; wider when a long number would cut the text.
    Lab_Info->resize(std::max(kInfoWidth, Lab_Info->sizeHint().width() + 4), kInfoHeight);
    Lab_Info->show();
    PlaceControls();
}

void EyeRestScreen::btn_nextClick() {
    const std::vector<std::string>& list = WindowList();
    const std::optional<std::size_t> position =
        quillot::NextScenePicture(list, iniScenePath_.toStdString(), next_);
    if (!position) return;
    // A missing or unreadable file leaves the picture on screen; the next request
    // goes on from this position.
    LoadPicture(QString::fromStdString(list[*position]));
}

void EyeRestScreen::btn_exitClick() {
    close();
}

void EyeRestScreen::Timer1Timer() {
    Timer1->stop();
    close();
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
    if (music_) music_->Play(musicPath);
}

void EyeRestScreen::StopMusic() {
    if (!music_) return;
    music_->Stop();
    music_.reset();
}

void EyeRestScreen::done(int result) {
    Timer1->stop();
    StopMusic();
    QDialog::done(result);
}

}  // namespace quillot
