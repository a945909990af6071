#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <utility>

#include "core/AutoShut.h"
#include "core/DataLocation.h"
#include "core/DateText.h"
#include "core/DueCheck.h"
#include "core/EyeRest.h"
#include "ui/AboutDialog.h"
#include "ui/AlertWindow.h"
#include "ui/CalendarWindow.h"
#include "ui/Controls.h"
#include "ui/EyeRestScreen.h"
#include "ui/MessageBox.h"
#include "ui/MobileLookupDialog.h"
#include "ui/Pictures.h"
#include "ui/ReminderEditorDialog.h"
#include "ui/ReminderListModel.h"
#include "ui/SettingsDialog.h"

namespace quillot {

namespace {

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}
QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

// Double-clicks anywhere in the list, also on its empty part, as the list's own event.
class DoubleClickFilter final : public QObject {
public:
    DoubleClickFilter(QObject* parent, std::function<void()> onDoubleClick)
        : QObject(parent), onDoubleClick_(std::move(onDoubleClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // Let the list select the row under the mouse first.
            QTimer::singleShot(0, parent(), onDoubleClick_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onDoubleClick_;
};

// The pixel font the fixed layout was measured in; a desktop font of another size
// would cut the texts in their fixed boxes.
QFont FixedLayoutFont(QFont font) {
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), font.family()});
    font.setPixelSize(11);
    return font;
}

}  // namespace

MainWindow::MainWindow(std::filesystem::path dataFile, MainWindowServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      scheduler_(new Scheduler(std::move(dataFile), services_.Clock, this)) {
    setWindowTitle(QStringLiteral("Quillot"));
    setWindowIcon(ProgramIcon());
    // Fixed frame; system menu (with its close command) and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildControls();
    buildMenus();
    nameControls();
    placeAndStart();
}

MainWindow::~MainWindow() {
    // The alert and the eye-rest screen have no owner: they go with the window.
    delete alertWindow_;
    delete eyeRestScreen_;
    // The list reads the scheduler's table, which goes first among the children.
    listModel_->clear();
}

QToolButton* MainWindow::addSideButton(const QString& tip, const QIcon& icon, int top) {
    auto* button = new QToolButton(sideBar_);
    button->setGeometry(0, top, 24, 24);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

void MainWindow::buildControls() {
    auto* client = new QWidget(this);
    client->setFixedSize(350, 266 - 17);
    setCentralWidget(client);

    sideBar_ = new QFrame(client);
    sideBar_->setGeometry(0, 0, 28, 266 - 17);
    sideBar_->setFrameShape(QFrame::NoFrame);
    // The portal buttons down the left edge, top to bottom: tip, tile text, tile colour,
    // top edge.
    struct SideButton {
        QToolButton* MainWindow::*button;
        const char* tip;
        const char* glyph;
        QColor colour;
        int top;
    };
    const SideButton sideButtons[] = {
        {&MainWindow::googleButton_, "Google主页", "G", QColor(66, 133, 244), 1},
        {&MainWindow::googleTranslateButton_, "Google翻译在线", "译", QColor(0, 150, 136), 25},
        {&MainWindow::baiduButton_, "百度主页", "百", QColor(41, 50, 225), 49},
        {&MainWindow::hao123Button_, "hao123网址之家", "h", QColor(46, 160, 67), 74},
        {&MainWindow::netEaseButton_, "网易门户网站", "网", QColor(200, 30, 40), 98},
        {&MainWindow::sohuButton_, "Sohu门户主页", "S", QColor(230, 160, 0), 123},
        {&MainWindow::taobaoButton_, "淘宝购物网站", "淘", QColor(255, 90, 0), 147},
        {&MainWindow::shopButton_, "我的淘宝旗舰店", "店", QColor(140, 60, 170), 172},
        {&MainWindow::shop2Button_, "淘宝旗舰店2", "店2", QColor(110, 80, 190), 196},
        {&MainWindow::sideExitButton_, "退出", "×", QColor(120, 120, 120), 221},
    };
    for (const SideButton& side : sideButtons) {
        this->*side.button =
            addSideButton(QString::fromUtf8(side.tip),
                          TileIcon(QString::fromUtf8(side.glyph), side.colour), side.top);
    }

    listPanel_ = new QFrame(client);
    listPanel_->setGeometry(28, 0, 350 - 28, 266 - 17);
    listPanel_->setFrameShape(QFrame::NoFrame);

    reminderList_ = new QTreeView(listPanel_);
    reminderList_->setGeometry(0, 0, 318, 218);
    // Set before the columns come: left to itself, the header works its minimum out from
    // the widest glyph of its font, which loads and measures glyphs of every fallback
    // font before the window can show. The columns are sized by the program anyway.
    reminderList_->header()->setMinimumSectionSize(20);
    listModel_ = new ReminderListModel(reminderList_);
    reminderList_->setModel(listModel_);
    reminderList_->header()->resizeSection(0, 214);
    reminderList_->header()->resizeSection(1, 100);
    reminderList_->header()->setStretchLastSection(false);
    reminderList_->header()->setSectionsMovable(false);
    reminderList_->setRootIsDecorated(false);
    reminderList_->setUniformRowHeights(true);
    reminderList_->setItemsExpandable(false);
    reminderList_->setSelectionMode(QAbstractItemView::SingleSelection);
    reminderList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    reminderList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reminderList_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list was laid out for an 11-px font: a start "YYYY-MM-DD hh:mm" then fits
    // its 100-px column.
    reminderList_->setFont(FixedLayoutFont(reminderList_->font()));
    // Rows alternate white and window face, counted by their place in the list, so
    // that they stay alternating after a row is taken out.
    reminderList_->setAlternatingRowColors(true);
    // Forcing the row colours means forcing the texts' too: a dark theme's light text
    // would vanish on the white rows.
    QPalette listPalette = reminderList_->palette();
    listPalette.setColor(QPalette::Base, Qt::white);
    // Every other row in the window face, unless a dark theme made that face dark.
    const QColor face = palette().color(QPalette::Window);
    listPalette.setColor(QPalette::AlternateBase,
                         face.lightness() >= 160 ? face : QColor(240, 240, 240));
    listPalette.setColor(QPalette::Text, Qt::black);
    listPalette.setColor(QPalette::Highlight, QColor(0, 120, 215));
    listPalette.setColor(QPalette::HighlightedText, Qt::white);
    reminderList_->setPalette(listPalette);
    // Both columns stay whole when a scroll bar takes part of the list's width.
    reminderList_->viewport()->installEventFilter(this);
    reminderList_->viewport()->installEventFilter(
        new DoubleClickFilter(this, [this] { editOnDoubleClick(); }));

    const auto addButton = [this](const QString& caption, int left) {
        auto* button = new QPushButton(caption, listPanel_);
        button->setGeometry(left, 220, 58, 25);
        button->setAutoDefault(false);
        return button;
    };
    addButton_ = addButton(QStringLiteral("新增"), 4);
    editButton_ = addButton(QStringLiteral("修改"), 67);
    deleteButton_ = addButton(QStringLiteral("删除"), 130);
    settingsButton_ = addButton(QStringLiteral("设置"), 193);
    exitButton_ = addButton(QStringLiteral("退出"), 256);

    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(17);
    bar->setContentsMargins(0, 0, 0, 0);
    // The panels fill the bar's whole height, placed by hand: the bar's own layout
    // keeps a margin above and below that leaves a 17-px bar too little for a text.
    const std::array<int, 3> panelWidths{85, 200, 50};
    int left = 0;
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        statusPanels_[i] = new QLabel(bar);
        statusPanels_[i]->setGeometry(left, 0, panelWidths[i], 17);
        // The 85-px date panel holds a date only in the layout's own font size,
        // whatever the desktop font is.
        statusPanels_[i]->setFont(FixedLayoutFont(statusPanels_[i]->font()));
        statusPanels_[i]->setFrameShape(QFrame::Panel);
        statusPanels_[i]->setFrameShadow(QFrame::Sunken);
        left += panelWidths[i];
    }

    connect(addButton_, &QPushButton::clicked, this, &MainWindow::addReminder);
    connect(editButton_, &QPushButton::clicked, this, &MainWindow::editSelectedReminder);
    connect(deleteButton_, &QPushButton::clicked, this, &MainWindow::deleteSelectedReminder);
    connect(settingsButton_, &QPushButton::clicked, this, &MainWindow::openSettings);
    connect(exitButton_, &QPushButton::clicked, this, &MainWindow::exitProgram);
    connect(sideExitButton_, &QToolButton::clicked, this, &MainWindow::exitProgram);
    const auto openOnClick = [this](QToolButton* button, QUrl WebLinks::*link) {
        connect(button, &QToolButton::clicked, this,
                [this, link] { openUrl(services_.Links.*link); });
    };
    openOnClick(googleButton_, &WebLinks::GoogleHome);
    openOnClick(googleTranslateButton_, &WebLinks::GoogleTranslateButton);
    openOnClick(baiduButton_, &WebLinks::BaiduHome);
    openOnClick(hao123Button_, &WebLinks::Hao123Home);
    openOnClick(netEaseButton_, &WebLinks::NetEaseHome);
    openOnClick(sohuButton_, &WebLinks::SohuHome);
    openOnClick(taobaoButton_, &WebLinks::TaobaoHome);
    openOnClick(shopButton_, &WebLinks::ShopPage1);
    openOnClick(shop2Button_, &WebLinks::ShopPage2);
    connect(scheduler_, &Scheduler::alertDue, this, &MainWindow::showAlert);
    connect(scheduler_, &Scheduler::itemsChanged, this, &MainWindow::refreshList);
    connect(scheduler_, &Scheduler::eyeRestDue, this, &MainWindow::showEyeRest);
    connect(scheduler_, &Scheduler::powerOffDue, this, &MainWindow::powerOffNow);
}

void MainWindow::buildMenus() {
    toolsMenu_ = menuBar()->addMenu(QStringLiteral("工具"));
    calendarAction_ =
        toolsMenu_->addAction(QStringLiteral("万年历"), this, &MainWindow::openCalendar);
    notepadAction_ =
        toolsMenu_->addAction(QStringLiteral("记事本"), this, &MainWindow::startTextEditor);
    calculatorAction_ =
        toolsMenu_->addAction(QStringLiteral("计算器"), this, &MainWindow::startCalculator);
    onlineMenu_ = menuBar()->addMenu(QStringLiteral("在线"));
    mobileLookupAction_ =
        onlineMenu_->addAction(QStringLiteral("百度手机查询"), this, &MainWindow::openMobileLookup);
    translateAction_ =
        onlineMenu_->addAction(QStringLiteral("谷歌在线翻译"), this, &MainWindow::openTranslator);
    helpMenu_ = menuBar()->addMenu(QStringLiteral("帮助"));
    aboutAction_ = helpMenu_->addAction(QStringLiteral("关于软件"), this, &MainWindow::openAbout);
    helpAction_ = helpMenu_->addAction(QStringLiteral("帮助文档"), this, &MainWindow::showHelp);

    listMenu_ = new QMenu(this);
    listAddAction_ = listMenu_->addAction(QStringLiteral("新增"), this, &MainWindow::addReminder);
    listEditAction_ =
        listMenu_->addAction(QStringLiteral("修改"), this, &MainWindow::editSelectedReminder);
    listDeleteAction_ =
        listMenu_->addAction(QStringLiteral("删除"), this, &MainWindow::deleteSelectedReminder);
    deleteAllAction_ =
        listMenu_->addAction(QStringLiteral("全部删除"), this, &MainWindow::deleteAllReminders);
    connect(reminderList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        listMenu_->popup(reminderList_->viewport()->mapToGlobal(at));
    });

    trayMenu_ = new QMenu(this);
    showAction_ = trayMenu_->addAction(QStringLiteral("显示"), this, &MainWindow::restoreFromTray);
    trayExitAction_ = trayMenu_->addAction(QStringLiteral("退出"), this, &MainWindow::exitProgram);

    trayIcon_ = new QSystemTrayIcon(ProgramIcon(), this);
    trayIcon_->setToolTip(QStringLiteral("Quillot"));
    trayIcon_->setContextMenu(trayMenu_);
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) restoreFromTray();
            });
    // A panel's tray often starts after the program (at login): while there is none,
    // look again every two seconds, so that the icon comes with the tray. Once it is in,
    // the 10-second tick looks whether the tray is still there, with no wake-up of its own.
    trayWatch_ = new QTimer(this);
    trayWatch_->setInterval(2000);
    connect(trayWatch_, &QTimer::timeout, this, &MainWindow::showTrayIconWhenTrayAppears);
    connect(scheduler_->tickTimer(), &QTimer::timeout, this,
            &MainWindow::showTrayIconWhenTrayAppears);
    // Asked on the first pass of the event loop, once the window's own requests have
    // gone to the display: looking for a tray waits for the display's answer, and
    // the icon needs a round of messages with the tray before it shows.
    QTimer::singleShot(0, this, &MainWindow::showTrayIconWhenTrayAppears);
}

void MainWindow::showTrayIconWhenTrayAppears() {
    const bool available = services_.IsSystemTrayAvailable && services_.IsSystemTrayAvailable();
    if (available != trayIcon_->isVisible()) trayIcon_->setVisible(available);
    if (available)
        trayWatch_->stop();
    else if (!trayWatch_->isActive())
        trayWatch_->start();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == reminderList_->viewport() && event->type() == QEvent::Resize) {
        // The start column keeps its width; the topic takes what the viewport leaves.
        const int startWidth = reminderList_->header()->sectionSize(1);
        reminderList_->header()->resizeSection(
            0, std::max(0, reminderList_->viewport()->width() - startWidth));
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::nameControls() {
    // Tests and accessibility tools find the controls by these names.
    const std::initializer_list<std::pair<QObject*, const char*>> names{
        {sideBar_, "sideBar"},
        {googleButton_, "googleButton"},
        {googleTranslateButton_, "googleTranslateButton"},
        {baiduButton_, "baiduButton"},
        {hao123Button_, "hao123Button"},
        {netEaseButton_, "netEaseButton"},
        {sohuButton_, "sohuButton"},
        {taobaoButton_, "taobaoButton"},
        {shopButton_, "shopButton"},
        {shop2Button_, "shop2Button"},
        {sideExitButton_, "sideExitButton"},
        {listPanel_, "listPanel"},
        {reminderList_, "reminderList"},
        {addButton_, "addButton"},
        {editButton_, "editButton"},
        {deleteButton_, "deleteButton"},
        {settingsButton_, "settingsButton"},
        {exitButton_, "exitButton"},
        {trayIcon_, "trayIcon"},
        {trayWatch_, "trayWatch"},
        {listMenu_, "listMenu"},
        {trayMenu_, "trayMenu"},
        {toolsMenu_, "toolsMenu"},
        {calendarAction_, "calendarAction"},
        {notepadAction_, "notepadAction"},
        {calculatorAction_, "calculatorAction"},
        {onlineMenu_, "onlineMenu"},
        {mobileLookupAction_, "mobileLookupAction"},
        {translateAction_, "translateAction"},
        {helpMenu_, "helpMenu"},
        {aboutAction_, "aboutAction"},
        {helpAction_, "helpAction"},
        {listAddAction_, "listAddAction"},
        {listEditAction_, "listEditAction"},
        {listDeleteAction_, "listDeleteAction"},
        {deleteAllAction_, "deleteAllAction"},
        {showAction_, "showAction"},
        {trayExitAction_, "trayExitAction"},
        {statusPanels_[0], "datePanel"},
        {statusPanels_[1], "powerOffPanel"},
        {statusPanels_[2], "sparePanel"},
    };
    for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
}

void MainWindow::placeAndStart() {
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = frameGeometry().size();
    move(screen.x() + (screen.width() - outer.width()) / 2,
         screen.y() + (screen.height() - outer.height()) / 2);

    statusPanels_[0]->setText(QStringLiteral(" ") +
                              ToQString(FormatDate(services_.Clock.Now().date)));
    loadSettings();
    refreshList();
    scheduler_->start();
}

void MainWindow::loadSettings() {
    const auto readHere = [this] {
        const std::string defaultMusic =
            services_.DefaultMusicPath.empty()
                ? (DataFile().parent_path() / kDefaultMusicName).string()
                : services_.DefaultMusicPath;
        return scheduler_->Load(defaultMusic);
    };
    const Scheduler::LoadOutcome loaded =
        services_.TakeStartupSettings
            ? scheduler_->Load(std::exchange(services_.TakeStartupSettings, {})())
            : readHere();
    QString problem;
    if (!loaded.ReadStatus)
        problem = WriteFailureText(DataFile(), loaded.ReadStatus, DataFileAction::StartupRead);
    else if (!loaded.PruneStatus)
        problem = WriteFailureText(DataFile(), loaded.PruneStatus, DataFileAction::StartupPrune);
    if (!problem.isEmpty()) {
        // Said once the window is up, not from inside its construction.
        QTimer::singleShot(0, this,
                           [this, problem] { showMessage(MessageKind::Error, problem, this); });
    }
}

void MainWindow::refreshList() {
    listModel_->reset(scheduler_->items(), services_.Clock.Now().date);
}

std::optional<std::string> MainWindow::selectedItemId() const {
    const QModelIndexList selected = reminderList_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    return listModel_->itemIdAt(selected.first().row());
}

void MainWindow::showAlert(std::size_t index) {
    if (alertWindow_ == nullptr) {
        alertWindow_ = new AlertWindow(
            DataFile(), scheduler_->items(), scheduler_->deleteQueue(), services_.Clock,
            services_.AlertSoundPath.empty() ? ToQString(DataFile().parent_path() / "提示音.mp3")
                                             : ToQString(services_.AlertSoundPath),
            services_.SoundFactory);
    }
    alertWindow_->setReminder(scheduler_->items()[index]);
    connect(alertWindow_, &QDialog::finished, this, [this] {
        // The next alert of the pass may open from alertClosed(): this one goes first.
        std::exchange(alertWindow_, nullptr)->deleteLater();
        scheduler_->alertClosed();
    });
    // Not modal: the window in use keeps the keyboard, so that keys meant for it do not
    // decide the alert unseen.
    alertWindow_->show();
}

void MainWindow::SetShutInfo(bool isUse, TimeOfDay aTime) {
    scheduler_->schedulePowerOff(isUse, aTime);
}

bool MainWindow::IsUseAutoShut() const {
    return scheduler_->isPowerOffScheduled();
}

TimeOfDay MainWindow::AutoShutOffTime() const {
    return scheduler_->powerOffTime();
}

const std::filesystem::path& MainWindow::DataFile() const {
    return scheduler_->dataFile();
}

std::vector<std::string> MainWindow::SavedScenePaths() const {
    return scheduler_->scenePaths();
}

void MainWindow::showEyeRest() {
    if (eyeRestScreen_ != nullptr) {
        // A preview is open: this rest is skipped, and the tick goes on.
        scheduler_->eyeRestClosed();
        return;
    }
    const SysSettings& settings = scheduler_->sceneSettings();
    EyeRestScreen* scene = openEyeRest([this] { scheduler_->eyeRestClosed(); });
    scene->setScenePaths(scheduler_->scenePaths());
    scene->setMusic(settings.IsUseMusic, ToQString(settings.MusicPath));
    scene->showOpeningPicture(settings.IsSceneRandom);
    scene->startStayTimer(settings.SceneStayTime);
    scene->setEyeSightInfo(settings.EyeSightTime);
    scene->show();
}

void MainWindow::PreviewEyeScene(bool aIsSceneRandom, int aPreviewStayTime,
                                 const std::vector<std::string>& aPreviewScenePaths,
                                 bool aIsUseMusic, const QString& aMusicPath) {
    if (eyeRestScreen_ != nullptr) return;
    EyeRestScreen* scene = openEyeRest({});
    scene->setPreview(aPreviewScenePaths, aIsUseMusic, aMusicPath);
    scene->showOpeningPicture(aIsSceneRandom);
    scene->startStayTimer(aPreviewStayTime);
    scene->show();
}

EyeRestScreen* MainWindow::openEyeRest(std::function<void()> onClosed) {
    eyeRestScreen_ = new EyeRestScreen(MusicFactory());
    // Over every window of the program, as it always was.
    eyeRestScreen_->setWindowModality(Qt::ApplicationModal);
    connect(eyeRestScreen_, &QDialog::finished, this, [this, onClosed = std::move(onClosed)] {
        std::exchange(eyeRestScreen_, nullptr)->deleteLater();
        if (onClosed) onClosed();
    });
    return eyeRestScreen_;
}

quillot::SoundPlayerFactory MainWindow::MusicFactory() const {
    return services_.MusicFactory ? services_.MusicFactory : services_.SoundFactory;
}

void MainWindow::powerOffNow() {
    // A refusal is not reported: the next tick inside the window asks again.
    services_.PowerOff.PowerOffNow();
}

void MainWindow::SetShutStatusText(const QString& text) {
    statusPanel(1)->setText(text);
}

quillot::SysSettings MainWindow::SceneSettings() const {
    return scheduler_->sceneSettings();
}

void MainWindow::ApplySceneSettings(const quillot::SysSettings& settings,
                                    const std::vector<std::string>& scenePaths) {
    scheduler_->applySceneSettings(settings, scenePaths);
}

quillot::Autostart& MainWindow::StartAtLogin() {
    return services_.Autostart;
}

void MainWindow::fillEditor(ReminderEditorDialog& editor, const QString& itemId) {
    const auto found = FindItem(scheduler_->items(), itemId.toStdString());
    if (!found) return;
    editor.editReminder(scheduler_->items()[*found], static_cast<int>(*found));
}

void MainWindow::addReminder() {
    if (editor_ != nullptr) return;
    editor_ = new ReminderEditorDialog(DataFile(), scheduler_->items(), services_.Clock, this);
    editor_->setWindowTitle(QStringLiteral("新增备忘提醒"));
    editor_->setItemId(QString());
    showEditor();
}

void MainWindow::editSelectedReminder() {
    const std::optional<std::string> selected = selectedItemId();
    if (!selected) {
        showMessage(MessageKind::Error, QStringLiteral("没有选择备忘事件"), this);
        return;
    }
    if (editor_ != nullptr) return;
    const QString itemId = ToQString(*selected);
    editor_ = new ReminderEditorDialog(DataFile(), scheduler_->items(), services_.Clock, this);
    fillEditor(*editor_, itemId);
    showEditor();
}

void MainWindow::showEditor() {
    placeFromMain(editor_, -50, -60);
    openFromMain(editor_, [this] {
        editor_ = nullptr;
        // Rebuilt however the editor was closed, as the list always was.
        refreshList();
    });
}

void MainWindow::openFromMain(QDialog* dialog, std::function<void()> onClosed) {
    connect(dialog, &QDialog::finished, this, [dialog, onClosed = std::move(onClosed)] {
        dialog->deleteLater();
        onClosed();
    });
    // Modal to the main window, with no event loop of its own: the tick goes on meanwhile.
    dialog->open();
}

void MainWindow::editOnDoubleClick() {
    if (selectedItemId()) editSelectedReminder();
}

void MainWindow::deleteSelectedReminder() {
    // The question runs its own event loop, where a tick may show an alert and rebuild
    // the list: hold on to the ItemID, not to the row.
    const std::optional<std::string> itemId = selectedItemId();
    if (!itemId) return;
    if (showMessage(MessageKind::Question, QStringLiteral("确认要删除吗？"), this) !=
        QMessageBox::Yes)
        return;
    const IoStatus status = DeleteItem(DataFile(), scheduler_->items(), *itemId);
    if (!status) {
        showMessage(MessageKind::Error, WriteFailureText(DataFile(), status), this);
        // A reminder erased elsewhere has left the table all the same.
        if (!status.sectionGone) return;
    }
    // The list already matches the table once the row is gone.
    listModel_->removeRow(listModel_->rowOf(*itemId));
}

void MainWindow::deleteAllReminders() {
    std::vector<std::string> itemIds;
    itemIds.reserve(static_cast<std::size_t>(listModel_->rowCount()));
    for (int row = 0; row < listModel_->rowCount(); ++row)
        itemIds.push_back(listModel_->itemIdAt(row));
    const IoStatus status = DeleteAllItems(DataFile(), scheduler_->items(), itemIds);
    if (!status) {
        showMessage(MessageKind::Error, WriteFailureText(DataFile(), status), this);
        return;
    }
    listModel_->clear();
}

void MainWindow::openSettings() {
    if (settingsDialog_ != nullptr) return;
    settingsDialog_ = new SettingsDialog(*this, this);
    settingsDialog_->fillFromHost();
    placeFromMain(settingsDialog_, 30, 40);
    openFromMain(settingsDialog_, [this] { settingsDialog_ = nullptr; });
}

void MainWindow::openCalendar() {
    if (calendarWindow_ != nullptr) return;
    // The calendar is not placed: it opens where the window system puts it.
    calendarWindow_ = new CalendarWindow(services_.Clock, this);
    calendarWindow_->setReminders(CalendarRemindersOf(scheduler_->items()));
    openFromMain(calendarWindow_, [this] { calendarWindow_ = nullptr; });
}

void MainWindow::openMobileLookup() {
    if (mobileLookup_ != nullptr) return;
    mobileLookup_ = new MobileLookupDialog(DataFile(), this);
    placeFromMain(mobileLookup_, 15, 0);
    openFromMain(mobileLookup_, [this] { mobileLookup_ = nullptr; });
}

void MainWindow::placeFromMain(QWidget* window, int top, int left) {
    // The offsets can put a window partly off the screen (the editor's −50 above a main
    // window near the top): it is kept inside the work area of the screen it opens on.
    QPoint at(x() + left, y() + top);
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (screen == nullptr) screen = this->screen();
    if (screen == nullptr) {
        window->move(at);
        return;
    }
    // A window's frame is known once the window manager has framed it; before that the
    // main window's frame stands in for it.
    QSize outer = window->frameGeometry().size();
    if (outer == window->size()) {
        const QRect mainFrame = frameGeometry();
        outer += mainFrame.size() - geometry().size();
    }
    const QRect work = screen->availableGeometry();
    at.setX(
        std::clamp(at.x(), work.left(), std::max(work.left(), work.right() + 1 - outer.width())));
    at.setY(
        std::clamp(at.y(), work.top(), std::max(work.top(), work.bottom() + 1 - outer.height())));
    window->move(at);
}

void MainWindow::openUrl(const QUrl& url) {
    // Whether a browser took the address is not looked at.
    services_.Desktop.OpenUrl(url);
}

void MainWindow::startTextEditor() {
    services_.Desktop.StartProgram(TextEditorPrograms());
}

void MainWindow::startCalculator() {
    services_.Desktop.StartProgram(CalculatorPrograms());
}

void MainWindow::openTranslator() {
    openUrl(services_.Links.GoogleTranslateMenu);
}

void MainWindow::openAbout() {
    if (aboutDialog_ != nullptr) return;
    aboutDialog_ = new AboutDialog(services_.Desktop, services_.Links, this);
    placeFromMain(aboutDialog_, 40, 20);
    openFromMain(aboutDialog_, [this] { aboutDialog_ = nullptr; });
}

void MainWindow::showHelp() {
    const QString text = QStringLiteral(
        "欢迎使用Quillot，该软件完全免费!\n"
        "软件支持弹窗和声音提醒，同时提供定时视力保护设置\n"
        "自带定时关机功能和万年历功能\n"
        "如有问题请反馈到关于信息中的邮箱或QQ,同时欢迎大家访问我们的淘宝旗舰店\n"
        "祝您好运!.");
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("帮助"), text, QMessageBox::Ok, nullptr);
    box.exec();
}

void MainWindow::exitProgram() {
    close();
}

void MainWindow::restoreFromTray() {
    showNormal();
    update();
    raise();
    activateWindow();
    // A dialog open from here was minimised with the window: bring it back too, or the
    // window would be back but take no input.
    if (QWidget* dialog = QApplication::activeModalWidget(); dialog != nullptr && dialog != this) {
        dialog->showNormal();
        dialog->raise();
        dialog->activateWindow();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized))
        return;
    // Hidden only into an icon the user can see: without one the window stays minimised
    // on the task bar, where it can be reached.
    showTrayIconWhenTrayAppears();
    if (!trayIcon_->isVisible()) return;
    // Hidden once the minimise has been handled by the window system.
    QTimer::singleShot(0, this, [this] {
        if (windowState() & Qt::WindowMinimized) hide();
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Every change already reached System.ini, so there is nothing to save or ask.
    event->accept();
    scheduler_->stop();
    trayIcon_->hide();
    emit programEnded();
}

}  // namespace quillot
