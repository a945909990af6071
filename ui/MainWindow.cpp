#include "ui/MainWindow.h"

#include <QAction>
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
#include <QLibraryInfo>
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
#include <QTranslator>
#include <QTreeWidget>
#include <algorithm>

#include "core/AutoShut.h"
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
#include "ui/SettingsDialog.h"

namespace quillot {

namespace {

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}
QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

QDate ToQDate(const std::string& text, const QDate& fallback) {
    const auto date = ParseDate(text);
    return date ? quillot::ToQDate(*date) : fallback;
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

}  // namespace

bool InstallQtChineseTranslation() {
    static QTranslator translator;
    if (!translator.isEmpty()) return true;
    if (!translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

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
    BuildControls();
    BuildMenus();
    FormCreate();
}

MainWindow::~MainWindow() = default;

QToolButton* MainWindow::AddSideButton(const QString& tip, const QIcon& icon, int top) {
    auto* button = new QToolButton(Panel3);
    button->setGeometry(0, top, 24, 24);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

void MainWindow::BuildControls() {
    auto* client = new QWidget(this);
    client->setFixedSize(350, 266 - 17);
    setCentralWidget(client);

    Panel3 = new QFrame(client);
    Panel3->setGeometry(0, 0, 28, 266 - 17);
    Panel3->setFrameShape(QFrame::NoFrame);
    btn_google =
        AddSideButton(QStringLiteral("Google主页"), TileIcon("G", QColor(66, 133, 244)), 1);
    btn_googleTrans =
        AddSideButton(QStringLiteral("Google翻译在线"), TileIcon("译", QColor(0, 150, 136)), 25);
    btn_baidu = AddSideButton(QStringLiteral("百度主页"), TileIcon("百", QColor(41, 50, 225)), 49);
    btn_hao123 =
        AddSideButton(QStringLiteral("hao123网址之家"), TileIcon("h", QColor(46, 160, 67)), 74);
    btn_163 =
        AddSideButton(QStringLiteral("网易门户网站"), TileIcon("网", QColor(200, 30, 40)), 98);
    btn_sohu =
        AddSideButton(QStringLiteral("Sohu门户主页"), TileIcon("S", QColor(230, 160, 0)), 123);
    btn_taobao =
        AddSideButton(QStringLiteral("淘宝购物网站"), TileIcon("淘", QColor(255, 90, 0)), 147);
    btn_myshop =
        AddSideButton(QStringLiteral("我的淘宝旗舰店"), TileIcon("店", QColor(140, 60, 170)), 172);
    BitBtn1 =
        AddSideButton(QStringLiteral("淘宝旗舰店2"), TileIcon("店2", QColor(110, 80, 190)), 196);
    btn_close = AddSideButton(QStringLiteral("退出"), TileIcon("×", QColor(120, 120, 120)), 221);

    Panel1 = new QFrame(client);
    Panel1->setGeometry(28, 0, 350 - 28, 266 - 17);
    Panel1->setFrameShape(QFrame::NoFrame);

    ListView1 = new QTreeWidget(Panel1);
    ListView1->setGeometry(0, 0, 318, 218);
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral("主题"), QStringLiteral("开始时间")});
    ListView1->header()->resizeSection(0, 214);
    ListView1->header()->resizeSection(1, 100);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsMovable(false);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setItemsExpandable(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list was laid out for an 11-px font: a start "YYYY-MM-DD hh:mm" then fits
    // its 100-px column.
    QFont listFont = ListView1->font();
    listFont.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), listFont.family()});
    listFont.setPixelSize(11);
    ListView1->setFont(listFont);
    // Rows alternate white and window face, counted by their place in the list, so
    // that they stay alternating after a row is taken out.
    ListView1->setAlternatingRowColors(true);
    QPalette listPalette = ListView1->palette();
    listPalette.setColor(QPalette::Base, Qt::white);
    listPalette.setColor(QPalette::AlternateBase, palette().color(QPalette::Window));
    ListView1->setPalette(listPalette);
    ListView1->viewport()->installEventFilter(
        new DoubleClickFilter(this, [this] { ListView1DblClick(); }));

    const auto addButton = [this](const QString& caption, int left) {
        auto* button = new QPushButton(caption, Panel1);
        button->setGeometry(left, 220, 58, 25);
        button->setAutoDefault(false);
        return button;
    };
    btn_Add = addButton(QStringLiteral("新增"), 4);
    btn_update = addButton(QStringLiteral("修改"), 67);
    btn_delete = addButton(QStringLiteral("删除"), 130);
    btn_Set = addButton(QStringLiteral("设置"), 193);
    btn_Exit = addButton(QStringLiteral("退出"), 256);

    QStatusBar* StatusBar1 = statusBar();
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(17);
    StatusBar1->setContentsMargins(0, 0, 0, 0);
    const std::array<int, 3> panelWidths{85, 200, 50};
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        statusPanels_[i] = new QLabel(StatusBar1);
        statusPanels_[i]->setFixedWidth(panelWidths[i]);
        statusPanels_[i]->setFrameShape(QFrame::Panel);
        statusPanels_[i]->setFrameShadow(QFrame::Sunken);
        StatusBar1->addWidget(statusPanels_[i]);
    }

    connect(btn_Add, &QPushButton::clicked, this, &MainWindow::btn_AddClick);
    connect(btn_update, &QPushButton::clicked, this, &MainWindow::btn_updateClick);
    connect(btn_delete, &QPushButton::clicked, this, &MainWindow::btn_deleteClick);
    connect(btn_Set, &QPushButton::clicked, this, &MainWindow::btn_SetClick);
    connect(btn_Exit, &QPushButton::clicked, this, &MainWindow::btn_ExitClick);
    connect(btn_close, &QToolButton::clicked, this, &MainWindow::btn_ExitClick);
    const auto openOnClick = [this](QToolButton* button, QUrl WebLinks::*link) {
        connect(button, &QToolButton::clicked, this,
                [this, link] { OpenUrl(services_.Links.*link); });
    };
    openOnClick(btn_google, &WebLinks::GoogleHome);
    openOnClick(btn_googleTrans, &WebLinks::GoogleTranslateButton);
    openOnClick(btn_baidu, &WebLinks::BaiduHome);
    openOnClick(btn_hao123, &WebLinks::Hao123Home);
    openOnClick(btn_163, &WebLinks::NetEaseHome);
    openOnClick(btn_sohu, &WebLinks::SohuHome);
    openOnClick(btn_taobao, &WebLinks::TaobaoHome);
    openOnClick(btn_myshop, &WebLinks::ShopPage1);
    openOnClick(BitBtn1, &WebLinks::ShopPage2);
    connect(scheduler_, &Scheduler::alertDue, this, &MainWindow::PopupHint);
    connect(scheduler_, &Scheduler::itemsChanged, this, &MainWindow::RefreshItemList);
    connect(scheduler_, &Scheduler::eyeRestDue, this, &MainWindow::PopupEyeScene);
    connect(scheduler_, &Scheduler::powerOffDue, this, &MainWindow::ShutDownComputer);
}

void MainWindow::BuildMenus() {
    N4 = menuBar()->addMenu(QStringLiteral("工具"));
    N1 = N4->addAction(QStringLiteral("万年历"), this, &MainWindow::N1Click);
    N2 = N4->addAction(QStringLiteral("记事本"), this, &MainWindow::N2Click);
    N3 = N4->addAction(QStringLiteral("计算器"), this, &MainWindow::N3Click);
    N7 = menuBar()->addMenu(QStringLiteral("在线"));
    N8 = N7->addAction(QStringLiteral("百度手机查询"), this, &MainWindow::N8Click);
    N9 = N7->addAction(QStringLiteral("谷歌在线翻译"), this, &MainWindow::N9Click);
    N5 = menuBar()->addMenu(QStringLiteral("帮助"));
    N6 = N5->addAction(QStringLiteral("关于软件"), this, &MainWindow::N6Click);
    N14 = N5->addAction(QStringLiteral("帮助文档"), this, &MainWindow::N14Click);

    PopupMenu1 = new QMenu(this);
    N13 = PopupMenu1->addAction(QStringLiteral("新增"), this, &MainWindow::btn_AddClick);
    N11 = PopupMenu1->addAction(QStringLiteral("修改"), this, &MainWindow::btn_updateClick);
    N10 = PopupMenu1->addAction(QStringLiteral("删除"), this, &MainWindow::btn_deleteClick);
    N12 = PopupMenu1->addAction(QStringLiteral("全部删除"), this, &MainWindow::N12Click);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });

    PopupMenu2 = new QMenu(this);
    N15 = PopupMenu2->addAction(QStringLiteral("显示"), this, &MainWindow::N15Click);
    N16 = PopupMenu2->addAction(QStringLiteral("退出"), this, &MainWindow::btn_ExitClick);

    TrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon1->setToolTip(QStringLiteral("Quillot"));
    TrayIcon1->setContextMenu(PopupMenu2);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) TrayIcon1DblClick();
            });
    if (services_.IsSystemTrayAvailable && services_.IsSystemTrayAvailable()) TrayIcon1->show();
}

void MainWindow::FormCreate() {
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = frameGeometry().size();
    move(screen.x() + (screen.width() - outer.width()) / 2,
         screen.y() + (screen.height() - outer.height()) / 2);

    statusPanels_[0]->setText(QStringLiteral(" ") +
                              ToQString(FormatDate(services_.Clock.Now().date)));
    LoadSettings();
    RefreshItemList();
    scheduler_->start();
}

void MainWindow::LoadSettings() {
    const std::string defaultMusic = (DataFile().parent_path() / "传奇.mp3").string();
    const Scheduler::LoadOutcome loaded = scheduler_->Load(defaultMusic);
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

void MainWindow::RefreshItemList() {
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    QList<QTreeWidgetItem*> rows;
    const ItemTable& items = scheduler_->items();
    rows.reserve(static_cast<qsizetype>(items.size()));
    for (const Reminder& item : items) {
        auto* row = new QTreeWidgetItem();
        const QString topic = ToQString(item.Topic);
        const QString start = ToQString(ItemStartText(item));
        row->setText(0, topic);
        row->setText(1, start);
        row->setToolTip(0, topic);
        row->setToolTip(1, start);
        row->setData(0, Qt::UserRole, ToQString(item.ItemID));
        rows.append(row);
    }
    ListView1->addTopLevelItems(rows);
    ListView1->setUpdatesEnabled(true);
}

void MainWindow::PopupHint(std::size_t index) {
    if (alertWindow_ == nullptr) {
        alertWindow_ = new AlertWindow(
            DataFile(), scheduler_->items(), scheduler_->deleteQueue(), services_.Clock,
            ToQString(DataFile().parent_path() / "提示音.mp3"), services_.SoundFactory);
    }
    const Reminder& item = scheduler_->items()[index];
    alertWindow_->CB_type->setVisible(!item.IsOnlyThisDay);
    alertWindow_->SetItemId(ToQString(item.ItemID));
    alertWindow_->edt_Topic->setText(ToQString(item.Topic));
    alertWindow_->mm_Content->setPlainText(ToQString(item.Content));
    alertWindow_->sedt_Interval->setValue(item.LastInterval);
    alertWindow_->exec();
    delete alertWindow_;
    alertWindow_ = nullptr;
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

void MainWindow::PopupEyeScene() {
    if (eyeRestScreen_ != nullptr) return;  // a screen or a preview is open already
    EyeRestScreen scene(MusicFactory());
    eyeRestScreen_ = &scene;
    const SysSettings& settings = scheduler_->sceneSettings();
    scene.SetScenePaths(scheduler_->scenePaths());
    scene.SetMusic(settings.IsUseMusic, ToQString(settings.MusicPath));
    scene.ShowOpeningPicture(settings.IsSceneRandom);
    scene.StartStayTimer(settings.SceneStayTime);
    scene.SetEyeSightInfo(settings.EyeSightTime);
    scene.exec();
    eyeRestScreen_ = nullptr;
}

void MainWindow::PreviewEyeScene(bool aIsSceneRandom, int aPreviewStayTime,
                                 const std::vector<std::string>& aPreviewScenePaths,
                                 bool aIsUseMusic, const QString& aMusicPath) {
    if (eyeRestScreen_ != nullptr) return;
    EyeRestScreen scene(MusicFactory());
    eyeRestScreen_ = &scene;
    scene.SetInitPreivew(aPreviewScenePaths, aIsUseMusic, aMusicPath);
    scene.ShowOpeningPicture(aIsSceneRandom);
    scene.StartStayTimer(aPreviewStayTime);
    scene.exec();
    eyeRestScreen_ = nullptr;
}

quillot::SoundPlayerFactory MainWindow::MusicFactory() const {
    return services_.MusicFactory ? services_.MusicFactory : services_.SoundFactory;
}

void MainWindow::ShutDownComputer() {
    // A refusal is not reported: the next tick inside the window asks again.
    services_.PowerOff.PowerOffNow();
}

void MainWindow::SetShutStatusText(const QString& text) {
    StatusPanel(1)->setText(text);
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

void MainWindow::FillEditor(ReminderEditorDialog& editor, const QString& itemId) {
    const auto found = FindItem(scheduler_->items(), itemId.toStdString());
    if (!found) return;
    const Reminder& item = scheduler_->items()[*found];
    editor.setWindowTitle(QStringLiteral("修改备忘提醒"));
    editor.SetUpdateIndex(static_cast<int>(*found));
    editor.SetItemId(ToQString(item.ItemID));
    editor.edt_Topic->setText(ToQString(item.Topic));
    editor.mm_Content->setPlainText(ToQString(item.Content));
    editor.dtp_StartDate->setDate(ToQDate(item.StartDate, editor.dtp_StartDate->date()));
    editor.medt_StartTime->setText(ToQString(item.StartTime));
    editor.dtp_EndDate->setDate(ToQDate(item.EndDate, editor.dtp_EndDate->date()));
    editor.CB_EndDateFlag->setChecked(item.EndDateFlag);
    editor.chk_IsUseAlarmSound->setChecked(item.IsUseAlarmSound);
    // The spin box keeps a value outside its range at the nearest bound.
    editor.sedt_interval->setValue(item.Interval);
    // In this order: each box that becomes checked clears the other two.
    editor.cb_OnlyThisDay->setChecked(item.IsOnlyThisDay);
    editor.CB_EveryDay->setChecked(item.IsEveryDay);
    editor.CB_EveryWeek->setChecked(item.IsEveryWeek);
    editor.CB_Mon->setChecked(item.IsMonday);
    editor.CB_Tue->setChecked(item.IsTuesday);
    editor.CB_Wed->setChecked(item.IsWednesday);
    editor.CB_Thu->setChecked(item.IsThursday);
    editor.CB_Fri->setChecked(item.IsFriday);
    editor.CB_SAT->setChecked(item.IsSaturday);
    editor.CB_SUN->setChecked(item.IsSunday);
}

void MainWindow::btn_AddClick() {
    if (editor_ == nullptr)
        editor_ = new ReminderEditorDialog(DataFile(), scheduler_->items(), services_.Clock, this);
    editor_->setWindowTitle(QStringLiteral("新增备忘提醒"));
    editor_->SetItemId(QString());
    ShowEditor();
}

void MainWindow::btn_updateClick() {
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) {
        showMessage(MessageKind::Error, QStringLiteral("没有选择备忘事件"), this);
        return;
    }
    const QString itemId = selected.first()->data(0, Qt::UserRole).toString();
    if (editor_ == nullptr)
        editor_ = new ReminderEditorDialog(DataFile(), scheduler_->items(), services_.Clock, this);
    FillEditor(*editor_, itemId);
    ShowEditor();
}

void MainWindow::ShowEditor() {
    PlaceFromMain(editor_, -50, -60);
    editor_->exec();
    delete editor_;
    editor_ = nullptr;
    // Rebuilt however the editor was closed: an alert may have changed the table
    // while it was open.
    RefreshItemList();
}

void MainWindow::ListView1DblClick() {
    if (!ListView1->selectedItems().isEmpty()) btn_updateClick();
}

void MainWindow::btn_deleteClick() {
    if (ListView1->topLevelItemCount() == 0) return;
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) return;
    // The question runs its own event loop, where a tick may show an alert and rebuild
    // the list, freeing the selected row: hold on to its ItemID, not to the row.
    const QString itemId = selected.first()->data(0, Qt::UserRole).toString();
    if (showMessage(MessageKind::Question, QStringLiteral("确认要删除吗？"), this) !=
        QMessageBox::Yes)
        return;
    const IoStatus status = DeleteItem(DataFile(), scheduler_->items(), itemId.toStdString());
    if (!status) {
        showMessage(MessageKind::Error, WriteFailureText(DataFile(), status), this);
        // A reminder erased elsewhere has left the table all the same.
        if (!status.sectionGone) return;
    }
    // The list already matches the table once the row is gone.
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        if (ListView1->topLevelItem(i)->data(0, Qt::UserRole).toString() == itemId) {
            delete ListView1->takeTopLevelItem(i);
            break;
        }
    }
}

void MainWindow::N12Click() {
    std::vector<std::string> itemIds;
    itemIds.reserve(static_cast<std::size_t>(ListView1->topLevelItemCount()));
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        itemIds.push_back(
            ListView1->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString());
    }
    const IoStatus status = DeleteAllItems(DataFile(), scheduler_->items(), itemIds);
    if (!status) {
        showMessage(MessageKind::Error, WriteFailureText(DataFile(), status), this);
        return;
    }
    ListView1->clear();
}

void MainWindow::btn_SetClick() {
    if (settingsDialog_ != nullptr) return;
    SettingsDialog settings(*this, this);
    settingsDialog_ = &settings;
    settings.FillFromHost();
    PlaceFromMain(&settings, 30, 40);
    settings.exec();
    settingsDialog_ = nullptr;
}

void MainWindow::N1Click() {
    // The calendar is not placed: it opens where the window system puts it.
    if (calendarWindow_ == nullptr) calendarWindow_ = new CalendarWindow(services_.Clock, this);
    calendarWindow_->exec();
    delete calendarWindow_;
    calendarWindow_ = nullptr;
}

void MainWindow::N8Click() {
    if (mobileLookup_ == nullptr) mobileLookup_ = new MobileLookupDialog(DataFile(), this);
    PlaceFromMain(mobileLookup_, 15, 0);
    mobileLookup_->exec();
    delete mobileLookup_;
    mobileLookup_ = nullptr;
}

void MainWindow::PlaceFromMain(QWidget* window, int top, int left) {
    window->move(x() + left, y() + top);
}

void MainWindow::OpenUrl(const QUrl& url) {
    // Whether a browser took the address is not looked at.
    services_.Desktop.OpenUrl(url);
}

void MainWindow::N2Click() {
    services_.Desktop.StartProgram(TextEditorPrograms());
}

void MainWindow::N3Click() {
    services_.Desktop.StartProgram(CalculatorPrograms());
}

void MainWindow::N9Click() {
    OpenUrl(services_.Links.GoogleTranslateMenu);
}

void MainWindow::N6Click() {
    if (aboutDialog_ == nullptr)
        aboutDialog_ = new AboutDialog(services_.Desktop, services_.Links, this);
    PlaceFromMain(aboutDialog_, 40, 20);
    aboutDialog_->exec();
    delete aboutDialog_;
    aboutDialog_ = nullptr;
}

void MainWindow::N14Click() {
    const QString text = QStringLiteral(
        "欢迎使用Quillot，该软件完全免费!\n"
        "软件支持弹窗和声音提醒，同时提供定时视力保护设置\n"
        "自带定时关机功能和万年历功能\n"
        "如有问题请反馈到关于信息中的邮箱或QQ,同时欢迎大家访问我们的淘宝旗舰店\n"
        "祝您好运!.");
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("帮助"), text, QMessageBox::Ok, nullptr);
    box.exec();
}

void MainWindow::btn_ExitClick() {
    close();
}

void MainWindow::TrayIcon1DblClick() {
    showNormal();
    update();
    raise();
    activateWindow();
}

void MainWindow::N15Click() {
    TrayIcon1DblClick();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized))
        return;
    // Without a tray the window stays minimised on the task bar, where it can be reached.
    if (!services_.IsSystemTrayAvailable || !services_.IsSystemTrayAvailable()) return;
    // Hidden once the minimise has been handled by the window system.
    QTimer::singleShot(0, this, [this] {
        if (windowState() & Qt::WindowMinimized) hide();
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Every change already reached System.ini, so there is nothing to save or ask.
    event->accept();
    scheduler_->stop();
    TrayIcon1->hide();
    emit programEnded();
}

}  // namespace quillot
