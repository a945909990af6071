#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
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
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <utility>

#include "core/AtomicFile.h"
#include "core/CalendarSync.h"
#include "core/DataFile.h"
#include "core/DateText.h"
#include "core/DueCheck.h"
#include "core/EyeRest.h"
#include "core/ICalendar.h"
#include "core/PowerOffTime.h"
#include "platform/PasswordStore.h"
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
#include "ui/SyncController.h"
#include "ui/SyncPasswordDialog.h"

namespace quillot {

namespace {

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

// One line per event left out: its summary and why.
QString NoteLines(const std::vector<CalendarNote>& notes) {
    QStringList lines;
    for (const CalendarNote& note : notes)
        lines << QStringLiteral("「%1」：%2").arg(ToQString(note.Summary), ToQString(note.Reason));
    return lines.join(QLatin1Char('\n'));
}

// A window with a count or a headline over a list of events that scrolls: a calendar
// may hold thousands of events left out.
QDialog* MakeNotesDialog(const char* name, const QString& title, const char* headlineName,
                         const QString& headline, const std::vector<CalendarNote>& notes,
                         QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* counts = new QLabel(headline, dialog);
    counts->setObjectName(QLatin1String(headlineName));
    counts->setTextFormat(Qt::PlainText);
    layout->addWidget(counts);
    if (!notes.empty()) {
        auto* refused = new QPlainTextEdit(NoteLines(notes), dialog);
        refused->setObjectName(QStringLiteral("refusedEvents"));
        refused->setReadOnly(true);
        refused->setLineWrapMode(QPlainTextEdit::NoWrap);
        refused->setMinimumSize(420, 160);
        layout->addWidget(refused);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    return dialog;
}

}  // namespace

// Shared by the window and the worker thread: the window may go while the worker runs.
struct ImportJob {
    std::atomic<bool> cancel = false;
    ImportResult result;
};

void AskForCalendarFile(QWidget* parent, CalendarFileRole role,
                        std::function<void(const QString&)> chosen) {
    const bool exporting = role == CalendarFileRole::Export;
    auto* dialog =
        new QFileDialog(parent, exporting ? QStringLiteral("导出日历") : QStringLiteral("导入日历"),
                        QString(), QStringLiteral("iCalendar 文件 (*.ics);;所有文件 (*)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(exporting ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(exporting ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (exporting) dialog->setDefaultSuffix(QStringLiteral("ics"));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString& file) { chosen(file); });
    dialog->open();
}

MainWindow::MainWindow(std::filesystem::path dataFile, MainWindowServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      scheduler_(new Scheduler(std::move(dataFile), services_.clock, this)),
      sync_(new SyncController(scheduler_->dataFile(), services_.clock, services_.timeZone,
                               services_.sync, this)) {
    connect(sync_, &SyncController::syncStarted, this, &MainWindow::showSyncStarted);
    connect(sync_, &SyncController::syncFinished, this, &MainWindow::finishSync);
    setWindowTitle(QStringLiteral("Quillot"));
    setWindowIcon(ProgramIcon());
    // Fixed frame; system menu (with its close command) and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildControls();
    buildMenus();
    placeAndStart();
}

MainWindow::~MainWindow() {
    // The alert and the eye-rest screen have no owner: they go with the window.
    delete alertWindow_;
    delete eyeRestScreen_;
    // A running import is told to stop, which writes nothing, and waited for.
    if (importThread_ != nullptr) {
        importJob_->cancel = true;
        importThread_->wait();
    }
    // The list reads the scheduler's table, which goes first among the children.
    listModel_->clear();
}

QToolButton* MainWindow::addSideButton(const char* name, const QString& tip, const QIcon& icon,
                                       int top) {
    auto* button = new QToolButton(sideBar_);
    button->setObjectName(QLatin1String(name));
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
    sideBar_->setObjectName(QStringLiteral("sideBar"));
    sideBar_->setGeometry(0, 0, 28, 266 - 17);
    sideBar_->setFrameShape(QFrame::NoFrame);
    // The portal buttons down the left edge, top to bottom: tip, tile text, tile colour,
    // top edge.
    struct SideButton {
        QToolButton* MainWindow::*button;
        const char* name;
        const char* tip;
        const char* glyph;
        QColor colour;
        int top;
    };
    const SideButton sideButtons[] = {
        {&MainWindow::googleButton_, "googleButton", "Google主页", "G", QColor(66, 133, 244), 1},
        {&MainWindow::googleTranslateButton_, "googleTranslateButton", "Google翻译在线", "译",
         QColor(0, 150, 136), 25},
        {&MainWindow::baiduButton_, "baiduButton", "百度主页", "百", QColor(41, 50, 225), 49},
        {&MainWindow::hao123Button_, "hao123Button", "hao123网址之家", "h", QColor(46, 160, 67),
         74},
        {&MainWindow::netEaseButton_, "netEaseButton", "网易门户网站", "网", QColor(200, 30, 40),
         98},
        {&MainWindow::sohuButton_, "sohuButton", "Sohu门户主页", "S", QColor(230, 160, 0), 123},
        {&MainWindow::taobaoButton_, "taobaoButton", "淘宝购物网站", "淘", QColor(255, 90, 0), 147},
        {&MainWindow::shopButton_, "shopButton", "我的淘宝旗舰店", "店", QColor(140, 60, 170), 172},
        {&MainWindow::shop2Button_, "shop2Button", "淘宝旗舰店2", "店2", QColor(110, 80, 190), 196},
        {&MainWindow::sideExitButton_, "sideExitButton", "退出", "×", QColor(120, 120, 120), 221},
    };
    for (const SideButton& side : sideButtons) {
        this->*side.button =
            addSideButton(side.name, QString::fromUtf8(side.tip),
                          TileIcon(QString::fromUtf8(side.glyph), side.colour), side.top);
    }

    listPanel_ = new QFrame(client);
    listPanel_->setObjectName(QStringLiteral("listPanel"));
    listPanel_->setGeometry(28, 0, 350 - 28, 266 - 17);
    listPanel_->setFrameShape(QFrame::NoFrame);

    reminderList_ = new QTreeView(listPanel_);
    reminderList_->setObjectName(QStringLiteral("reminderList"));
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

    const auto addButton = [this](const char* name, const QString& caption, int left) {
        auto* button = new QPushButton(caption, listPanel_);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, 220, 58, 25);
        button->setAutoDefault(false);
        return button;
    };
    addButton_ = addButton("addButton", QStringLiteral("新增"), 4);
    editButton_ = addButton("editButton", QStringLiteral("修改"), 67);
    deleteButton_ = addButton("deleteButton", QStringLiteral("删除"), 130);
    settingsButton_ = addButton("settingsButton", QStringLiteral("设置"), 193);
    exitButton_ = addButton("exitButton", QStringLiteral("退出"), 256);

    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(17);
    bar->setContentsMargins(0, 0, 0, 0);
    // The panels fill the bar's whole height, placed by hand: the bar's own layout
    // keeps a margin above and below that leaves a 17-px bar too little for a text.
    // The power-off panel keeps room for "当前设定 hh:mm自动关机"; the rest of the bar
    // tells how the calendar sync went.
    const std::array<int, 3> panelWidths{85, 125, 140};
    const std::array<const char*, 3> panelNames{"datePanel", "powerOffPanel", "syncPanel"};
    int left = 0;
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        statusPanels_[i] = new QLabel(bar);
        statusPanels_[i]->setObjectName(QLatin1String(panelNames[i]));
        statusPanels_[i]->setTextFormat(Qt::PlainText);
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
                [this, link] { openUrl(services_.links.*link); });
    };
    openOnClick(googleButton_, &WebLinks::googleHome);
    openOnClick(googleTranslateButton_, &WebLinks::googleTranslateButton);
    openOnClick(baiduButton_, &WebLinks::baiduHome);
    openOnClick(hao123Button_, &WebLinks::hao123Home);
    openOnClick(netEaseButton_, &WebLinks::netEaseHome);
    openOnClick(sohuButton_, &WebLinks::sohuHome);
    openOnClick(taobaoButton_, &WebLinks::taobaoHome);
    openOnClick(shopButton_, &WebLinks::shopPage1);
    openOnClick(shop2Button_, &WebLinks::shopPage2);
    connect(scheduler_, &Scheduler::alertDue, this, &MainWindow::showAlert);
    connect(scheduler_, &Scheduler::remindersChanged, this, &MainWindow::refreshList);
    connect(scheduler_, &Scheduler::eyeRestDue, this, &MainWindow::showEyeRest);
    connect(scheduler_, &Scheduler::powerOffDue, this, &MainWindow::powerOffNow);
}

void MainWindow::buildMenus() {
    toolsMenu_ = menuBar()->addMenu(QStringLiteral("工具"));
    toolsMenu_->setObjectName(QStringLiteral("toolsMenu"));
    calendarAction_ =
        toolsMenu_->addAction(QStringLiteral("万年历"), this, &MainWindow::openCalendar);
    calendarAction_->setObjectName(QStringLiteral("calendarAction"));
    notepadAction_ =
        toolsMenu_->addAction(QStringLiteral("记事本"), this, &MainWindow::startTextEditor);
    notepadAction_->setObjectName(QStringLiteral("notepadAction"));
    calculatorAction_ =
        toolsMenu_->addAction(QStringLiteral("计算器"), this, &MainWindow::startCalculator);
    calculatorAction_->setObjectName(QStringLiteral("calculatorAction"));
    toolsMenu_->addSeparator();
    exportAction_ =
        toolsMenu_->addAction(QStringLiteral("导出日历…"), this, &MainWindow::exportCalendar);
    exportAction_->setObjectName(QStringLiteral("exportAction"));
    importAction_ =
        toolsMenu_->addAction(QStringLiteral("导入日历…"), this, &MainWindow::importCalendar);
    importAction_->setObjectName(QStringLiteral("importAction"));
    syncNowAction_ = toolsMenu_->addAction(QStringLiteral("立即同步"), this, &MainWindow::syncNow);
    syncNowAction_->setObjectName(QStringLiteral("syncNowAction"));
    onlineMenu_ = menuBar()->addMenu(QStringLiteral("在线"));
    onlineMenu_->setObjectName(QStringLiteral("onlineMenu"));
    mobileLookupAction_ =
        onlineMenu_->addAction(QStringLiteral("百度手机查询"), this, &MainWindow::openMobileLookup);
    mobileLookupAction_->setObjectName(QStringLiteral("mobileLookupAction"));
    translateAction_ =
        onlineMenu_->addAction(QStringLiteral("谷歌在线翻译"), this, &MainWindow::openTranslator);
    translateAction_->setObjectName(QStringLiteral("translateAction"));
    helpMenu_ = menuBar()->addMenu(QStringLiteral("帮助"));
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    aboutAction_ = helpMenu_->addAction(QStringLiteral("关于软件"), this, &MainWindow::openAbout);
    aboutAction_->setObjectName(QStringLiteral("aboutAction"));
    helpAction_ = helpMenu_->addAction(QStringLiteral("帮助文档"), this, &MainWindow::showHelp);
    helpAction_->setObjectName(QStringLiteral("helpAction"));

    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("listMenu"));
    listAddAction_ = listMenu_->addAction(QStringLiteral("新增"), this, &MainWindow::addReminder);
    listAddAction_->setObjectName(QStringLiteral("listAddAction"));
    listEditAction_ =
        listMenu_->addAction(QStringLiteral("修改"), this, &MainWindow::editSelectedReminder);
    listEditAction_->setObjectName(QStringLiteral("listEditAction"));
    listDeleteAction_ =
        listMenu_->addAction(QStringLiteral("删除"), this, &MainWindow::deleteSelectedReminder);
    listDeleteAction_->setObjectName(QStringLiteral("listDeleteAction"));
    deleteAllAction_ =
        listMenu_->addAction(QStringLiteral("全部删除"), this, &MainWindow::deleteAllReminders);
    deleteAllAction_->setObjectName(QStringLiteral("deleteAllAction"));
    connect(reminderList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        listMenu_->popup(reminderList_->viewport()->mapToGlobal(at));
    });

    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("trayMenu"));
    showAction_ = trayMenu_->addAction(QStringLiteral("显示"), this, &MainWindow::restoreFromTray);
    showAction_->setObjectName(QStringLiteral("showAction"));
    traySyncAction_ = trayMenu_->addAction(QStringLiteral("立即同步"), this, &MainWindow::syncNow);
    traySyncAction_->setObjectName(QStringLiteral("traySyncAction"));
    trayExitAction_ = trayMenu_->addAction(QStringLiteral("退出"), this, &MainWindow::exitProgram);
    trayExitAction_->setObjectName(QStringLiteral("trayExitAction"));

    trayIcon_ = new QSystemTrayIcon(ProgramIcon(), this);
    trayIcon_->setObjectName(QStringLiteral("trayIcon"));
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
    trayWatch_->setObjectName(QStringLiteral("trayWatch"));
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
    const bool available = services_.isSystemTrayAvailable && services_.isSystemTrayAvailable();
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

void MainWindow::placeAndStart() {
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = frameGeometry().size();
    move(screen.x() + (screen.width() - outer.width()) / 2,
         screen.y() + (screen.height() - outer.height()) / 2);

    statusPanels_[0]->setText(QStringLiteral(" ") +
                              ToQString(FormatDate(services_.clock.now().date)));
    loadSettings();
    refreshList();
    scheduler_->start();
    // Once the window is up: the account is read and its password asked for after the
    // start, which the sync never delays.
    QTimer::singleShot(0, this, &MainWindow::startSync);
}

void MainWindow::loadSettings() {
    const auto readHere = [this] { return scheduler_->load(services_.defaultMusicPath); };
    const Scheduler::LoadOutcome loaded =
        services_.takeStartupSettings
            ? scheduler_->load(std::exchange(services_.takeStartupSettings, {})())
            : readHere();
    startupSync_ = loaded.sync;
    QString problem;
    if (!loaded.readStatus)
        problem = WriteFailureText(dataFile(), loaded.readStatus, DataFileAction::StartupRead);
    else if (!loaded.pruneStatus)
        problem = WriteFailureText(dataFile(), loaded.pruneStatus, DataFileAction::StartupPrune);
    if (!problem.isEmpty()) {
        // Said once the window is up, not from inside its construction.
        QTimer::singleShot(0, this,
                           [this, problem] { showMessage(MessageKind::Error, problem, this); });
    }
}

void MainWindow::refreshList() {
    listModel_->reset(scheduler_->reminders(), services_.clock.now().date);
}

std::optional<std::string> MainWindow::selectedReminderId() const {
    const QModelIndexList selected = reminderList_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    return listModel_->reminderIdAt(selected.first().row());
}

void MainWindow::showAlert(std::size_t index) {
    if (alertWindow_ == nullptr) {
        alertWindow_ = new AlertWindow(
            dataFile(), scheduler_->reminders(), scheduler_->deleteQueue(), services_.clock,
            services_.alertSoundPath.empty() ? ToQString(dataFile().parent_path() / "提示音.mp3")
                                             : ToQString(services_.alertSoundPath),
            services_.soundFactory);
    }
    alertWindow_->setReminder(scheduler_->reminders()[index]);
    // The pass's queue only grows while the alert is open: a longer one is a 永久解除.
    const std::size_t queued = scheduler_->deleteQueue().size();
    connect(alertWindow_, &QDialog::finished, this, [this, queued] {
        // The next alert of the pass may open from alertClosed(): this one goes first.
        std::exchange(alertWindow_, nullptr)->deleteLater();
        if (scheduler_->deleteQueue().size() > queued) noteLocalChange();
        scheduler_->alertClosed();
    });
    // Not modal: the window in use keeps the keyboard, so that keys meant for it do not
    // decide the alert unseen.
    alertWindow_->show();
}

void MainWindow::schedulePowerOff(bool on, TimeOfDay time) {
    scheduler_->schedulePowerOff(on, time);
}

bool MainWindow::isPowerOffScheduled() const {
    return scheduler_->isPowerOffScheduled();
}

TimeOfDay MainWindow::powerOffTime() const {
    return scheduler_->powerOffTime();
}

const std::filesystem::path& MainWindow::dataFile() const {
    return scheduler_->dataFile();
}

std::vector<std::string> MainWindow::savedEyeRestPictures() const {
    return scheduler_->eyeRestPictures();
}

void MainWindow::showEyeRest() {
    if (eyeRestScreen_ != nullptr) {
        // A preview is open: this rest is skipped, and the tick goes on.
        scheduler_->eyeRestClosed();
        return;
    }
    const SysSettings& settings = scheduler_->eyeRestSettings();
    EyeRestScreen* screen = openEyeRest([this] { scheduler_->eyeRestClosed(); });
    screen->setPictures(scheduler_->eyeRestPictures());
    screen->setMusic(settings.IsUseMusic, ToQString(settings.MusicPath));
    screen->showOpeningPicture(settings.IsSceneRandom);
    screen->startStayTimer(settings.SceneStayTime);
    screen->setEyeSightInfo(settings.EyeSightTime);
    screen->show();
}

void MainWindow::previewEyeRest(bool isRandom, int stayMilliseconds,
                                const std::vector<std::string>& pictures, bool isUseMusic,
                                const QString& musicPath) {
    if (eyeRestScreen_ != nullptr) return;
    EyeRestScreen* screen = openEyeRest({});
    screen->setPreview(pictures, isUseMusic, musicPath);
    screen->showOpeningPicture(isRandom);
    screen->startStayTimer(stayMilliseconds);
    screen->show();
}

EyeRestScreen* MainWindow::openEyeRest(std::function<void()> onClosed) {
    eyeRestScreen_ = new EyeRestScreen(services_.soundFactory);
    // Over every window of the program, as it always was.
    eyeRestScreen_->setWindowModality(Qt::ApplicationModal);
    connect(eyeRestScreen_, &QDialog::finished, this, [this, onClosed = std::move(onClosed)] {
        std::exchange(eyeRestScreen_, nullptr)->deleteLater();
        if (onClosed) onClosed();
    });
    return eyeRestScreen_;
}

void MainWindow::powerOffNow() {
    // A refusal is not reported: the next tick inside the window asks again.
    services_.powerOff.powerOffNow();
}

void MainWindow::setPowerOffStatusText(const QString& text) {
    statusPanel(1)->setText(text);
}

quillot::SysSettings MainWindow::eyeRestSettings() const {
    return scheduler_->eyeRestSettings();
}

void MainWindow::applyEyeRestSettings(const quillot::SysSettings& settings,
                                      const std::vector<std::string>& pictures) {
    scheduler_->applyEyeRestSettings(settings, pictures);
}

quillot::Autostart& MainWindow::startAtLogin() {
    return services_.autostart;
}

void MainWindow::fillEditor(ReminderEditorDialog& editor, const QString& reminderId) {
    const auto found = FindReminder(scheduler_->reminders(), reminderId.toStdString());
    if (!found) return;
    editor.editReminder(scheduler_->reminders()[*found], static_cast<int>(*found));
}

void MainWindow::addReminder() {
    if (editor_ != nullptr) return;
    editor_ = new ReminderEditorDialog(dataFile(), scheduler_->reminders(), services_.clock, this);
    editor_->setWindowTitle(QStringLiteral("新增备忘提醒"));
    editor_->setReminderId(QString());
    showEditor();
}

void MainWindow::editSelectedReminder() {
    const std::optional<std::string> selected = selectedReminderId();
    if (!selected) {
        showMessage(MessageKind::Error, QStringLiteral("没有选择备忘事件"), this);
        return;
    }
    if (editor_ != nullptr) return;
    const QString reminderId = ToQString(*selected);
    editor_ = new ReminderEditorDialog(dataFile(), scheduler_->reminders(), services_.clock, this);
    fillEditor(*editor_, reminderId);
    showEditor();
}

void MainWindow::showEditor() {
    placeFromMain(editor_, -50, -60);
    connect(editor_, &QDialog::accepted, this, &MainWindow::noteLocalChange);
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
    if (selectedReminderId()) editSelectedReminder();
}

void MainWindow::deleteSelectedReminder() {
    // The question runs its own event loop, where a tick may show an alert and rebuild
    // the list: hold on to the Id, not to the row.
    const std::optional<std::string> reminderId = selectedReminderId();
    if (!reminderId) return;
    if (showMessage(MessageKind::Question, QStringLiteral("确认要删除吗？"), this) !=
        QMessageBox::Yes)
        return;
    const std::optional<std::size_t> index = FindReminder(scheduler_->reminders(), *reminderId);
    const IoStatus status = DeleteReminder(dataFile(), scheduler_->reminders(), *reminderId);
    if (!status) {
        showMessage(MessageKind::Error, WriteFailureText(dataFile(), status), this);
        // A reminder erased elsewhere has left the table all the same.
        if (!status.sectionGone) return;
    } else {
        noteLocalChange();
    }
    if (index) {
        scheduler_->reminderRemoved(*index);
        // Its alert could record nothing more: it goes, and the due pass goes on.
        if (alertWindow_ != nullptr && alertWindow_->reminderId() == ToQString(*reminderId))
            alertWindow_->reject();
    }
    // The list already matches the table once the row is gone.
    listModel_->removeRow(listModel_->rowOf(*reminderId));
}

void MainWindow::deleteAllReminders() {
    std::vector<std::string> reminderIds;
    reminderIds.reserve(static_cast<std::size_t>(listModel_->rowCount()));
    for (int row = 0; row < listModel_->rowCount(); ++row)
        reminderIds.push_back(listModel_->reminderIdAt(row));
    const IoStatus status = DeleteAllReminders(dataFile(), scheduler_->reminders(), reminderIds);
    if (!status) {
        showMessage(MessageKind::Error, WriteFailureText(dataFile(), status), this);
        return;
    }
    noteLocalChange();
    // The open alert's reminder has gone with the rest.
    if (alertWindow_ != nullptr) alertWindow_->reject();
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
    calendarWindow_ = new CalendarWindow(services_.clock, this);
    calendarWindow_->setReminders(CalendarRemindersOf(scheduler_->reminders()));
    openFromMain(calendarWindow_, [this] { calendarWindow_ = nullptr; });
}

void MainWindow::openMobileLookup() {
    if (mobileLookup_ != nullptr) return;
    mobileLookup_ = new MobileLookupDialog(dataFile(), this);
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
    services_.desktop.openUrl(url);
}

void MainWindow::startTextEditor() {
    services_.desktop.startProgram(TextEditorPrograms());
}

void MainWindow::startCalculator() {
    services_.desktop.startProgram(CalculatorPrograms());
}

void MainWindow::openTranslator() {
    openUrl(services_.links.googleTranslateMenu);
}

void MainWindow::openAbout() {
    if (aboutDialog_ != nullptr) return;
    aboutDialog_ = new AboutDialog(services_.desktop, services_.links, this);
    placeFromMain(aboutDialog_, 40, 20);
    openFromMain(aboutDialog_, [this] { aboutDialog_ = nullptr; });
}

void MainWindow::exportCalendar() {
    services_.chooseCalendarFile(this, CalendarFileRole::Export,
                                 [this](const QString& file) { writeCalendar(file); });
}

void MainWindow::writeCalendar(const QString& file) {
    CalendarExportOptions options;
    options.TimeZone = services_.timeZone;
    const ExportResult result =
        ExportReminders(dataFile(), services_.clock.now(), options, NewReminderUid);
    if (!result.Status) {
        openMessage(MessageKind::Error, WriteFailureText(dataFile(), result.Status), this);
        return;
    }
    // Whole or not at all, as every file this program writes.
    if (const IoStatus written =
            WriteFileAtomically(std::filesystem::path(file.toStdU16String()), result.Calendar.Text);
        !written) {
        openMessage(MessageKind::Error,
                    QStringLiteral("无法写入 %1：%2").arg(file, ToQString(written.error)), this);
        return;
    }
    QString text = QStringLiteral("已导出到 %1").arg(file);
    if (!result.Calendar.Skipped.empty())
        text += QStringLiteral("\n未导出：\n") + NoteLines(result.Calendar.Skipped);
    openMessage(MessageKind::Information, text, this);
}

void MainWindow::importCalendar() {
    if (importThread_ != nullptr) return;
    services_.chooseCalendarFile(this, CalendarFileRole::Import,
                                 [this](const QString& file) { startImport(file); });
}

void MainWindow::startImport(const QString& file) {
    if (importThread_ != nullptr) return;
    importJob_ = std::make_shared<ImportJob>();
    // The core says no more than where it stands between reading and writing: a busy bar.
    importProgress_ =
        new QProgressDialog(QStringLiteral("正在导入日历…"), QStringLiteral("取消"), 0, 0, this);
    importProgress_->setObjectName(QStringLiteral("importProgress"));
    importProgress_->setWindowTitle(QStringLiteral("导入日历"));
    importProgress_->setAutoClose(false);
    importProgress_->setAutoReset(false);
    connect(importProgress_, &QProgressDialog::canceled, this,
            [job = importJob_] { job->cancel = true; });
    importThread_ = QThread::create(
        [job = importJob_, calendar = std::filesystem::path(file.toStdU16String()),
         data = dataFile(), now = services_.clock.now(), zone = services_.timeZone] {
            job->result =
                ImportCalendar(calendar, data, now, zone,
                               [&job](std::size_t, std::size_t) { return !job->cancel.load(); });
        });
    importThread_->setParent(this);
    connect(importThread_, &QThread::finished, this, [this, file] { finishImport(file); });
    importProgress_->open();
    // Started once the dialog is up, so that a cancel pressed at once is heard.
    QTimer::singleShot(0, importThread_, [thread = importThread_] { thread->start(); });
}

void MainWindow::finishImport(const QString& file) {
    std::exchange(importThread_, nullptr)->deleteLater();
    std::exchange(importProgress_, nullptr)->deleteLater();
    ImportResult result = std::move(std::exchange(importJob_, nullptr)->result);
    if (result.Cancelled) return;
    if (!result.Error.empty()) {
        openMessage(MessageKind::Error,
                    QStringLiteral("无法导入 %1：%2").arg(file, ToQString(result.Error)), this);
        return;
    }
    if (!result.Status) {
        openMessage(MessageKind::Error, WriteFailureText(dataFile(), result.Status), this);
        return;
    }
    // Not a reload: an alert may be open, its pass going on over the table, and the
    // other reminders keep what only memory holds.
    StoreImported(scheduler_->reminders(), std::move(result.Written));
    refreshList();

    if (result.Count.Added + result.Count.Updated > 0) noteLocalChange();

    QDialog* dialog = MakeNotesDialog("importResult", QStringLiteral("导入日历"), "importCounts",
                                      QStringLiteral("新增 %1 条，更新 %2 条，未导入 %3 条")
                                          .arg(result.Count.Added)
                                          .arg(result.Count.Updated)
                                          .arg(result.Refused.size()),
                                      result.Refused, this);
    openFromMain(dialog, [] {});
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
    // A sync cut short here loses nothing: the next start finishes its work.
    sync_->stop();
    trayIcon_->hide();
    emit programEnded();
}

}  // namespace quillot

namespace quillot {

quillot::SyncSettings MainWindow::syncSettings() const {
    return sync_->settings();
}

QString MainWindow::syncPassword() const {
    return sync_->password();
}

SyncServices::Discover MainWindow::calendarDiscovery() const {
    return services_.sync.discover;
}

void MainWindow::applySyncSettings(const SyncSettings& settings, const QString& password) {
    const SyncSettings old = sync_->settings();
    sync_->setAccount(settings, password);
    if (!settings.isSetUp()) setSyncStatus(QString());
    if (PasswordStore* store = services_.sync.passwordStore; store != nullptr) {
        // A password for an account no longer used does not stay behind.
        if (old.isSetUp() && PasswordKey(old) != PasswordKey(settings))
            store->erase(PasswordKey(old), [](PasswordStore::Result) {});
        if (settings.isSetUp()) {
            const QPointer<MainWindow> window(this);
            store->write(PasswordKey(settings), password, [window](PasswordStore::Result result) {
                if (window.isNull() || result == PasswordStore::Result::Ok) return;
                openMessage(MessageKind::Warning,
                            result == PasswordStore::Result::NoStore
                                ? QStringLiteral("没有可用的密钥环：密码不会保存，"
                                                 "每次启动时需要重新输入。")
                                : QStringLiteral("密钥环没有保存密码：下次启动时需要重新输入。"),
                            window);
            });
        }
    }
    sync_->syncNow();
}

void MainWindow::startSync() {
    const SyncSettings settings = std::exchange(startupSync_, {});
    if (!settings.isSetUp()) return;
    PasswordStore* store = services_.sync.passwordStore;
    if (store == nullptr) {
        askForSyncPassword(settings, true);
        return;
    }
    const QPointer<MainWindow> window(this);
    store->read(PasswordKey(settings),
                [window, settings](PasswordStore::Result result, const QString& password) {
                    if (window.isNull()) return;
                    if (result == PasswordStore::Result::Ok) {
                        window->sync_->setAccount(settings, password);
                        window->sync_->syncNow();
                        return;
                    }
                    window->askForSyncPassword(settings, result != PasswordStore::Result::NotFound);
                });
}

void MainWindow::askForSyncPassword(const SyncSettings& settings, bool keptInMemory) {
    if (passwordPrompt_ != nullptr) return;
    setSyncStatus(QStringLiteral("等待输入同步密码"));
    passwordPrompt_ = new SyncPasswordDialog(PasswordKey(settings), keptInMemory, this);
    passwordPrompt_->setAttribute(Qt::WA_DeleteOnClose);
    connect(passwordPrompt_, &QDialog::finished, this, [this, settings, keptInMemory](int result) {
        const QString password = std::exchange(passwordPrompt_, nullptr)->password();
        if (result != QDialog::Accepted) {
            setSyncStatus(QStringLiteral("未同步：没有密码"));
            return;
        }
        sync_->setAccount(settings, password);
        // A store that works but had none keeps it from now on.
        if (!keptInMemory && services_.sync.passwordStore != nullptr)
            services_.sync.passwordStore->write(PasswordKey(settings), password,
                                                [](PasswordStore::Result) {});
        sync_->syncNow();
    });
    // Not modal: the program works on (and alerts) while the user finds the password.
    passwordPrompt_->show();
}

void MainWindow::syncNow() {
    if (!sync_->isOn()) {
        openMessage(MessageKind::Information,
                    QStringLiteral("尚未设置日历同步：请在“设置”中填写服务器并选择日历。"), this);
        return;
    }
    sync_->syncNow();
}

void MainWindow::noteLocalChange() {
    sync_->localChange();
}

void MainWindow::setSyncStatus(const QString& text) {
    QLabel* panel = statusPanel(2);
    // The whole text in the tip; the panel shows what fits.
    panel->setToolTip(PlainToolTip(text));
    panel->setText(
        panel->fontMetrics().elidedText(text, Qt::ElideRight, panel->contentsRect().width() - 2));
}

void MainWindow::showSyncStarted() {
    setSyncStatus(QStringLiteral("正在同步…"));
}

void MainWindow::finishSync(const SyncOutcome& outcome) {
    // What was done before a failure is in the file: the table takes it all the same.
    if (!outcome.Written.empty()) StoreImported(scheduler_->reminders(), outcome.Written);
    for (const auto& [section, uid] : outcome.Removed) forgetRemovedReminder(section, uid);
    if (!outcome.Written.empty() || !outcome.Removed.empty()) refreshList();

    if (outcome.Error.kind == RemoteError::Kind::Stopped) {
        // Cut short for a new account; the sync for it follows.
    } else if (outcome.Error.failed()) {
        // The detail says which request and what came back; it never holds the password.
        qWarning("Calendar sync failed (HTTP %d): %s", outcome.Error.status,
                 outcome.Error.detail.c_str());
        setSyncStatus(QStringLiteral("同步失败：") + ToQString(DescribeRemoteError(outcome.Error)));
    } else if (!outcome.Status.ok) {
        setSyncStatus(QStringLiteral("同步失败：") +
                      WriteFailureText(dataFile(), outcome.Status, DataFileAction::UserChange));
    } else {
        setSyncStatus(QStringLiteral("上次同步 ") +
                      ToQString(FormatTime(services_.clock.now().time)));
    }

    if (!outcome.Unrepresentable.empty()) {
        // Each is reported by one sync only; a window still open from an earlier one
        // gives way to this one.
        if (syncNotes_ != nullptr) syncNotes_->close();
        syncNotes_ = MakeNotesDialog(
            "syncNotes", QStringLiteral("日历同步"), "syncNotesHeadline",
            QStringLiteral("服务器上有 %1 个日程不能作为提醒，它们原样留在服务器上：")
                .arg(outcome.Unrepresentable.size()),
            outcome.Unrepresentable, this);
        syncNotes_->setAttribute(Qt::WA_DeleteOnClose);
        connect(syncNotes_, &QObject::destroyed, this, [this] { syncNotes_ = nullptr; });
        syncNotes_->show();
    }
}

void MainWindow::forgetRemovedReminder(const std::string& section, const std::string& uid) {
    ReminderTable& table = scheduler_->reminders();
    const std::optional<std::size_t> index = FindReminder(table, section);
    if (!index) return;
    // The section number may already be another reminder's in memory.
    if (!uid.empty() && !table[*index].Uid.empty() && table[*index].Uid != uid) return;
    RemoveReminder(table, *index);
    scheduler_->reminderRemoved(*index);
    // Its alert could record nothing more: it goes, and the due pass goes on.
    if (alertWindow_ != nullptr && alertWindow_->reminderId() == ToQString(section))
        alertWindow_->reject();
}

}  // namespace quillot
