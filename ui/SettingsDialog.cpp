/*
 * Edits the settings in widgets and passes them on when 确定 is pressed. fillFromHost() loads the
 * fields from the host, and save() checks them, writes them to the data file and gives them back
 * to the host; cancelling drops them. The preview takes the unsaved values straight from the
 * fields. The connection test runs in a worker thread and returns its result through a
 * DiscoveryJob, which showDiscovery() turns into calendars to choose from, an error, or a
 * certificate to accept. Accepting one starts a second test, and the certificate is stored with
 * the account on saving.
 */
#include "ui/SettingsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QThread>
#include <atomic>

#include "core/DateText.h"
#include "core/EyeRest.h"
#include "core/IniFile.h"
#include "platform/Autostart.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"

namespace quillot {

namespace {

// In the screen's own pixels: under a scale factor (QT_SCALE_FACTOR, a desktop's 200 %)
// Qt's geometry counts fewer, larger ones.
QSize PrimaryScreenSize() {
    // Without a screen a size of 1024 x 768 is assumed, so the callers always get proportions to
    // compare with. With one, the logical size is multiplied by the scale: 1280 x 720 at 1.5 gives
    // 1920 x 1080.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {1024, 768};
    return (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
}

QPushButton* MakeButton(const QString& text, const char* name, const QRect& geometry,
                        QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    Place(button, geometry);
    // Qt makes push buttons in a dialog auto-default. Enter in a text field would then click one
    // of them, for instance the one that adds a picture.
    button->setAutoDefault(false);
    return button;
}

// Both file pickers of the window start out as this function. A cancelled choice comes back as an
// empty string, which addPicture() and chooseMusic() take as nothing to do.
QString PickFile(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

// A SHA-256 fingerprint in lines of eleven pairs, so that it fits the group and can be
// compared pair by pair with what the server's administrator gives.
QString FingerprintLines(const std::string& fingerprint) {
    QStringList pairs;
    const QString text = QString::fromStdString(fingerprint);
    // The text may come with colons or as plain hex digits, and both end up as the same list of
    // pairs. A SHA-256 value has 32 bytes, so 64 digits become 32 pairs and three lines of 11, 11
    // and 10.
    if (text.contains(QLatin1Char(':'))) {
        pairs = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    } else {
        for (qsizetype at = 0; at < text.size(); at += 2) pairs << text.mid(at, 2);
    }
    QStringList lines;
    for (qsizetype at = 0; at < pairs.size(); at += 11)
        lines << pairs.mid(at, 11).join(QLatin1Char(':'));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// Shared by the window and the worker thread: the window may go while the worker runs.
struct DiscoveryJob {
    // Atomic because the window's thread clears it while the worker reads it between requests.
    std::atomic<bool> keepGoing = true;
    // Needs no lock: the worker writes it once before its thread ends, and the window reads it
    // only after the thread has reported that it finished.
    CalendarDiscovery found;
};

SettingsDialog::SettingsDialog(SettingsHost& host, QWidget* parent)
    : QDialog(parent), host_(host), pickPictureFile_(PickFile), pickMusicFile_(PickFile) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("设置"));
    // A fixed frame with the system menu and no minimise box: minimised, this modal
    // window would take the main window along into the tray, out of the user's reach.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    FixSize(this, QSize(724, 356));

    auto* powerOffGroup = new QGroupBox(QStringLiteral("定时关机"), this);
    powerOffGroup->setObjectName(QStringLiteral("powerOffGroup"));
    Place(powerOffGroup, QRect(8, 4, 408, 52));
    MakeLabel(QStringLiteral("定时关机时间"), 12, 25, powerOffGroup)
        ->setObjectName(QStringLiteral("powerOffTimeLabel"));
    powerOffTimeEdit_ = new quillot::MaskedTimeEdit(powerOffGroup);
    powerOffTimeEdit_->setObjectName(QStringLiteral("powerOffTimeEdit"));
    Place(powerOffTimeEdit_, QRect(100, 22, 60, 22));
    powerOffCheck_ = MakeCheckBox(QStringLiteral("启用定时关机"), 190, 23, 150, powerOffGroup);
    powerOffCheck_->setObjectName(QStringLiteral("powerOffCheck"));

    auto* eyeRestGroup = new QGroupBox(QStringLiteral("视力定时保护"), this);
    eyeRestGroup->setObjectName(QStringLiteral("eyeRestGroup"));
    Place(eyeRestGroup, QRect(8, 60, 408, 258));

    auto* pictureGroup = new QGroupBox(QStringLiteral("图片列表"), eyeRestGroup);
    pictureGroup->setObjectName(QStringLiteral("pictureGroup"));
    Place(pictureGroup, QRect(8, 18, 392, 134));
    pictureList_ = new QListWidget(pictureGroup);
    pictureList_->setObjectName(QStringLiteral("pictureList"));
    Place(pictureList_, QRect(8, 20, 304, 106));
    // selectedRow() takes the first selected item as the only one, which holds in this mode.
    pictureList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The order of the rows is data: picturePaths() saves it and the move buttons change it. A
    // sorted list would put the rows back in its own order.
    pictureList_->setSortingEnabled(false);
    pictureList_->setContextMenuPolicy(Qt::CustomContextMenu);
    addPictureButton_ = MakeButton(QStringLiteral("加入"), "addPictureButton",
                                   QRect(320, 18, 64, 21), pictureGroup);
    removePictureButton_ = MakeButton(QStringLiteral("删除"), "removePictureButton",
                                      QRect(320, 40, 64, 21), pictureGroup);
    clearPicturesButton_ = MakeButton(QStringLiteral("清空"), "clearPicturesButton",
                                      QRect(320, 62, 64, 21), pictureGroup);
    moveUpButton_ =
        MakeButton(QStringLiteral("上移"), "moveUpButton", QRect(320, 84, 64, 21), pictureGroup);
    moveDownButton_ =
        MakeButton(QStringLiteral("下移"), "moveDownButton", QRect(320, 106, 64, 21), pictureGroup);

    MakeLabel(QStringLiteral("视力保护时间(分)"), 8, 163, eyeRestGroup)
        ->setObjectName(QStringLiteral("eyeRestIntervalLabel"));
    eyeRestIntervalSpin_ = new QSpinBox(eyeRestGroup);
    eyeRestIntervalSpin_->setObjectName(QStringLiteral("eyeRestIntervalSpin"));
    Place(eyeRestIntervalSpin_, QRect(118, 160, 72, 22));
    eyeRestIntervalSpin_->setRange(1, 99999);
    MakeLabel(QStringLiteral("保护图片停留时间(秒)"), 200, 163, eyeRestGroup)
        ->setObjectName(QStringLiteral("pictureStayLabel"));
    pictureStaySpin_ = new QSpinBox(eyeRestGroup);
    pictureStaySpin_->setObjectName(QStringLiteral("pictureStaySpin"));
    Place(pictureStaySpin_, QRect(326, 160, 74, 22));
    // Saved as milliseconds in a 32-bit int: larger values would not fit.
    pictureStaySpin_->setRange(1, kMaxEyeRestStaySeconds);

    musicCheck_ = MakeCheckBox(QStringLiteral("启用背景音乐"), 8, 189, 110, eyeRestGroup);
    musicCheck_->setObjectName(QStringLiteral("musicCheck"));
    musicPathEdit_ = new QLineEdit(eyeRestGroup);
    musicPathEdit_->setObjectName(QStringLiteral("musicPathEdit"));
    Place(musicPathEdit_, QRect(118, 188, 222, 22));
    chooseMusicButton_ = MakeButton(QStringLiteral("选择"), "chooseMusicButton",
                                    QRect(346, 187, 54, 24), eyeRestGroup);
    // Music that is not there plays as silence: the window says so.
    missingMusicLabel_ = new QLabel(QStringLiteral("音乐文件不存在"), eyeRestGroup);
    missingMusicLabel_->setObjectName(QStringLiteral("missingMusicLabel"));
    missingMusicLabel_->setGeometry(230, 239, 170, 18);
    missingMusicLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    missingMusicLabel_->hide();

    randomPictureCheck_ = MakeCheckBox(QStringLiteral("随机显示图片"), 8, 217, 110, eyeRestGroup);
    randomPictureCheck_->setObjectName(QStringLiteral("randomPictureCheck"));
    eyeRestCheck_ = MakeCheckBox(QStringLiteral("启用定时视力保护"), 118, 217, 150, eyeRestGroup);
    eyeRestCheck_->setObjectName(QStringLiteral("eyeRestCheck"));
    previewButton_ = MakeButton(QStringLiteral("预览效果"), "previewButton",
                                QRect(316, 214, 84, 25), eyeRestGroup);

    screenSizeLabel_ = new QLabel(eyeRestGroup);
    screenSizeLabel_->setObjectName(QStringLiteral("screenSizeLabel"));
    Place(screenSizeLabel_, QPoint(8, 238));

    startAtLoginCheck_ = MakeCheckBox(QStringLiteral("开机自动运行本软件"), 14, 326, 180, this);
    startAtLoginCheck_->setObjectName(QStringLiteral("startAtLoginCheck"));
    okButton_ = MakeButton(QStringLiteral("确定"), "okButton", QRect(552, 323, 75, 26), this);
    cancelButton_ =
        MakeButton(QStringLiteral("取消"), "cancelButton", QRect(637, 323, 75, 26), this);
    buildSyncGroup();

    pictureMenu_ = new QMenu(this);
    pictureMenu_->setObjectName(QStringLiteral("pictureMenu"));
    const auto menuEntry = [this](const QString& text, const char* name,
                                  std::function<void()> handler) {
        QAction* action = pictureMenu_->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, std::move(handler));
    };
    menuEntry(QStringLiteral("加入"), "addPictureAction", [this] { addPicture(); });
    menuEntry(QStringLiteral("删除"), "removePictureAction", [this] { removeSelectedPicture(); });
    menuEntry(QStringLiteral("清空"), "clearPicturesAction", [this] { clearPictures(); });
    menuEntry(QStringLiteral("上移"), "moveUpAction", [this] { moveSelectedPicture(-1); });
    menuEntry(QStringLiteral("下移"), "moveDownAction", [this] { moveSelectedPicture(+1); });

    connect(addPictureButton_, &QPushButton::clicked, this, [this] { addPicture(); });
    connect(removePictureButton_, &QPushButton::clicked, this, [this] { removeSelectedPicture(); });
    connect(clearPicturesButton_, &QPushButton::clicked, this, [this] { clearPictures(); });
    connect(moveUpButton_, &QPushButton::clicked, this, [this] { moveSelectedPicture(-1); });
    connect(moveDownButton_, &QPushButton::clicked, this, [this] { moveSelectedPicture(+1); });
    connect(pictureList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // For a scroll area such as this list, Qt gives the point in the viewport's coordinates,
        // not the widget's. Mapping it from the list itself would shift the menu by the frame.
        pictureMenu_->popup(pictureList_->viewport()->mapToGlobal(at));
    });
    connect(chooseMusicButton_, &QPushButton::clicked, this, [this] { chooseMusic(); });
    // Only the user's typing counts as a change; filling the field does not.
    connect(musicPathEdit_, &QLineEdit::textEdited, this, [this] { turnMusicOn(); });
    // textChanged, unlike textEdited, also fires when code sets the text, so the warning is right
    // after fillFromHost() and chooseMusic() as well as while typing.
    connect(musicPathEdit_, &QLineEdit::textChanged, this, [this] { showMissingMusic(); });
    connect(previewButton_, &QPushButton::clicked, this, [this] { preview(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });

    showScreenSize();
}

SettingsDialog::~SettingsDialog() {
    // The thread is a child of this window, so the base destructor would delete it, and Qt ends
    // the program when a running QThread is destroyed. Hence the order here: ask the worker to
    // stop, then block until it has.
    if (discoveryThread_ == nullptr) return;
    // Discovery asks between its requests whether to go on: the wait is for one request.
    discoveryJob_->keepGoing = false;
    discoveryThread_->wait();
}

void SettingsDialog::buildSyncGroup() {
    auto* group = new QGroupBox(QStringLiteral("日历同步"), this);
    group->setObjectName(QStringLiteral("syncGroup"));
    Place(group, QRect(424, 4, 292, 314));
    const auto field = [group](const char* name, int top) {
        auto* edit = new QLineEdit(group);
        edit->setObjectName(QLatin1String(name));
        Place(edit, QRect(76, top, 208, 22));
        return edit;
    };
    MakeLabel(QStringLiteral("服务器地址"), 8, 25, group)
        ->setObjectName(QStringLiteral("syncServerLabel"));
    syncServerEdit_ = field("syncServerEdit", 22);
    syncServerEdit_->setPlaceholderText(QStringLiteral("https://example.com/dav/"));
    MakeLabel(QStringLiteral("用户名"), 8, 53, group)
        ->setObjectName(QStringLiteral("syncUserLabel"));
    syncUserEdit_ = field("syncUserEdit", 50);
    MakeLabel(QStringLiteral("密码"), 8, 81, group)
        ->setObjectName(QStringLiteral("syncPasswordLabel"));
    syncPasswordEdit_ = field("syncPasswordEdit", 78);
    syncPasswordEdit_->setEchoMode(QLineEdit::Password);
    testConnectionButton_ = MakeButton(QStringLiteral("测试连接"), "testConnectionButton",
                                       QRect(76, 105, 96, 25), group);
    stopSyncButton_ =
        MakeButton(QStringLiteral("关闭同步"), "stopSyncButton", QRect(188, 105, 96, 25), group);
    MakeLabel(QStringLiteral("日历"), 8, 141, group)
        ->setObjectName(QStringLiteral("syncCalendarLabel"));
    syncCalendarCombo_ = new QComboBox(group);
    syncCalendarCombo_->setObjectName(QStringLiteral("syncCalendarCombo"));
    Place(syncCalendarCombo_, QRect(76, 138, 208, 22));
    syncResultLabel_ = new QLabel(group);
    syncResultLabel_->setObjectName(QStringLiteral("syncResultLabel"));
    // Names of calendars and errors come from the server: never markup.
    syncResultLabel_->setTextFormat(Qt::PlainText);
    syncResultLabel_->setWordWrap(true);
    syncResultLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(syncResultLabel_, QRect(8, 168, 276, 112));
    trustCertificateCheck_ = MakeCheckBox(QStringLiteral("信任这个证书"), 8, 286, 200, group);
    trustCertificateCheck_->setObjectName(QStringLiteral("trustCertificateCheck"));
    trustCertificateCheck_->hide();

    connect(testConnectionButton_, &QPushButton::clicked, this, [this] { testConnection(); });
    connect(stopSyncButton_, &QPushButton::clicked, this, [this] { clearSync(); });
    // Only the user's own click trusts a certificate.
    connect(trustCertificateCheck_, &QCheckBox::clicked, this,
            [this](bool checked) { trustCertificate(checked); });
    // A certificate is trusted for the server it came from.
    connect(syncServerEdit_, &QLineEdit::textEdited, this, [this] {
        // Both the accepted and the offered certificate go, along with the tick box. Otherwise an
        // offer made by the first server could still be accepted after the address had been
        // changed to a second one.
        syncCertificate_.clear();
        offeredCertificate_.clear();
        trustCertificateCheck_->hide();
    });
}

// Turns the fields into an account, for the test and for the save alike. The address and the user
// name lose blanks at both ends; the password is not part of the result, so callers read it from
// its field untrimmed. The calendar's URL is the entry's hidden data and its name the visible
// text. With no entry chosen, both keep their defaults.
quillot::SyncSettings SettingsDialog::syncSettingsShown() const {
    quillot::SyncSettings settings;
    settings.Server = syncServerEdit_->text().trimmed().toStdString();
    settings.User = syncUserEdit_->text().trimmed().toStdString();
    if (syncCalendarCombo_->currentIndex() >= 0) {
        settings.Calendar = syncCalendarCombo_->currentData().toString().toStdString();
        settings.CalendarName = syncCalendarCombo_->currentText().toStdString();
    }
    settings.Certificate = syncCertificate_;
    return settings;
}

void SettingsDialog::testConnection() {
    // One discovery runs at a time. The button is disabled meanwhile, so a call that gets here
    // comes from ticking the certificate box during a test. It is remembered as a single repeat,
    // however often it happens, and the running test is left to finish.
    if (discoveryThread_ != nullptr) {
        testAgain_ = true;
        return;
    }
    const SyncServices::Discover discover = host_.calendarDiscovery();
    if (!discover) {
        syncResultLabel_->setText(QStringLiteral("这个版本没有日历同步功能"));
        return;
    }
    const quillot::SyncSettings shown = syncSettingsShown();
    if (shown.Server.empty()) {
        syncResultLabel_->setText(QStringLiteral("请填写服务器地址"));
        return;
    }
    const CalDavAccount account{shown.Server, shown.User, syncPasswordEdit_->text().toStdString(),
                                shown.Certificate};
    syncResultLabel_->setText(QStringLiteral("正在连接服务器…"));
    testConnectionButton_->setEnabled(false);
    discoveryJob_ = std::make_shared<DiscoveryJob>();
    // The worker gets its own copies of the job pointer, the discovery function and the account,
    // and never `this`. Widgets may be used only in the window's thread, so all fields are read
    // before the thread starts and what the user types later does not reach the running test.
    discoveryThread_ = QThread::create([job = discoveryJob_, discover, account] {
        job->found = discover(account, [&job] { return job->keepGoing.load(); });
    });
    discoveryThread_->setParent(this);
    // With the window as context object, this handler runs in the window's thread, where it may
    // touch widgets. If the window is destroyed first, the connection goes with it and the handler
    // is not called.
    connect(discoveryThread_, &QThread::finished, this, [this] {
        // The member is emptied before anything else, because testConnection() below takes a
        // non-null thread for a running test and would only note another repeat. The thread object
        // is deleted later, from the event loop, since its own signal is being handled here.
        std::exchange(discoveryThread_, nullptr)->deleteLater();
        const CalendarDiscovery found = std::move(std::exchange(discoveryJob_, nullptr)->found);
        testConnectionButton_->setEnabled(true);
        // The result just received is dropped: the test began before the certificate was accepted,
        // so it says nothing about the connection with it. The new test reads all fields again.
        if (std::exchange(testAgain_, false)) {
            testConnection();
            return;
        }
        showDiscovery(found);
    });
    discoveryThread_->start();
}

// Shows exactly one outcome, tried in this order: a certificate to decide on, another error, no
// calendars, the list of calendars. The first three return early and leave the calendar box as it
// was, so a failed test does not lose the calendar chosen before.
void SettingsDialog::showDiscovery(const CalendarDiscovery& found) {
    using Kind = RemoteError::Kind;
    // A certificate error without a certificate in hand is shown as an ordinary error, since there
    // would be nothing for the tick box to accept.
    const bool certificateOffered =
        (found.Error.kind == Kind::Certificate || found.Error.kind == Kind::CertificateChanged) &&
        !found.OfferedCertificate.empty();
    trustCertificateCheck_->setVisible(certificateOffered);
    if (certificateOffered) {
        offeredCertificate_ = found.OfferedCertificate;
        // Each offer starts undecided, even if the box was ticked for an earlier one. Unticking
        // from code emits no clicked(), so trustCertificate() does not run here.
        trustCertificateCheck_->setChecked(false);
        syncResultLabel_->setText(ToQString(DescribeRemoteError(found.Error)) +
                                  QStringLiteral("\n只有当证书指纹与服务器管理员给出的一致时，"
                                                 "才信任这个证书。证书指纹 (SHA-256)：\n") +
                                  FingerprintLines(found.OfferedFingerprint));
        return;
    }
    if (found.Error.failed()) {
        syncResultLabel_->setText(ToQString(DescribeRemoteError(found.Error)));
        return;
    }
    if (found.Calendars.empty()) {
        syncResultLabel_->setText(QStringLiteral("服务器上没有可用的日历"));
        return;
    }
    // The calendar chosen before stays chosen when the server still offers it.
    const QString chosen = syncCalendarCombo_->currentData().toString();
    syncCalendarCombo_->clear();
    QStringList names;
    for (const CalendarInfo& calendar : found.Calendars) {
        syncCalendarCombo_->addItem(ToQString(calendar.Name), ToQString(calendar.Url));
        names << ToQString(calendar.Name);
    }
    if (const int index = syncCalendarCombo_->findData(chosen); index >= 0)
        syncCalendarCombo_->setCurrentIndex(index);
    // The count is filled in first and the names last. In the other order, a calendar name
    // containing \"%1\" would have the count written into it.
    syncResultLabel_->setText(QStringLiteral("连接成功，找到 %1 个日历：%2")
                                  .arg(found.Calendars.size())
                                  .arg(names.join(QStringLiteral("、"))));
}

// Ticking copies the offer into the certificate used for the account and tests again at once,
// because the refused connection brought no calendars. Unticking withdraws it but keeps the offer,
// so ticking once more brings it back. Nothing reaches the file before save().
void SettingsDialog::trustCertificate(bool trusted) {
    if (!trusted) {
        syncCertificate_.clear();
        return;
    }
    syncCertificate_ = offeredCertificate_;
    testConnection();
}

// Empties the fields only; the stored account stays until save() finds the server field empty and
// writes an empty account. Clearing from code emits no textEdited(), so the handler that drops the
// certificates does not run and they are dropped here by hand.
void SettingsDialog::clearSync() {
    syncServerEdit_->clear();
    syncUserEdit_->clear();
    syncPasswordEdit_->clear();
    syncCalendarCombo_->clear();
    syncCertificate_.clear();
    offeredCertificate_.clear();
    trustCertificateCheck_->hide();
    syncResultLabel_->setText(QStringLiteral("按“确定”后不再同步"));
}

void SettingsDialog::showScreenSize() {
    const QSize screen = PrimaryScreenSize();
    screenSizeLabel_->setText(QStringLiteral("屏幕分辨率:") + QString::number(screen.width()) +
                              QStringLiteral("*") + QString::number(screen.height()));
    // The label was placed by its corner while it had no text, so it has to grow to fit the text
    // it has now.
    screenSizeLabel_->adjustSize();
}

// Setting the fields from code emits no textEdited(), so filling in the music path does not tick
// the music box: the stored setting stands even where a path is present.
void SettingsDialog::fillFromHost() {
    powerOffCheck_->setChecked(host_.isPowerOffScheduled());
    powerOffTimeEdit_->setText(ToQString(quillot::FormatTime(host_.powerOffTime())));
    const quillot::SysSettings settings = host_.eyeRestSettings();
    // The spin fields hold values outside their range at their nearest end.
    pictureStaySpin_->setValue(settings.SceneStayTime / 1000);
    eyeRestIntervalSpin_->setValue(settings.EyeSightTime);
    eyeRestCheck_->setChecked(settings.IsUseScene);
    randomPictureCheck_->setChecked(settings.IsSceneRandom);
    musicCheck_->setChecked(settings.IsUseMusic);
    ShowStoredText(musicPathEdit_, ToQString(settings.MusicPath));
    pictureList_->clear();
    for (const std::string& path : host_.savedEyeRestPictures()) {
        pictureList_->addItem(ToQString(path));
    }
    const quillot::SyncSettings sync = host_.syncSettings();
    ShowStoredText(syncServerEdit_, ToQString(sync.Server));
    ShowStoredText(syncUserEdit_, ToQString(sync.User));
    syncPasswordEdit_->setText(host_.syncPassword());
    syncCalendarCombo_->clear();
    // The stored calendar becomes the sole entry, so the account can be saved again unchanged
    // without a connection test. The test replaces it with the server's full list.
    if (sync.isSetUp())
        syncCalendarCombo_->addItem(ToQString(sync.CalendarName), ToQString(sync.Calendar));
    syncCertificate_ = sync.Certificate;
}

void SettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Read at the first showing only. A window hidden and shown again keeps the tick the user may
    // have changed in the meantime.
    if (shown_) return;
    shown_ = true;
    // Read when shown, not when built: the entry may have changed in between.
    startAtLoginCheck_->setChecked(host_.startAtLogin().isEnabled());
}

std::vector<std::string> SettingsDialog::picturePaths() const {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(pictureList_->count()));
    for (int row = 0; row < pictureList_->count(); ++row) {
        paths.push_back(pictureList_->item(row)->text().toStdString());
    }
    return paths;
}

QString SettingsDialog::powerOffTimeText() const {
    return powerOffTimeEdit_->maskedText();
}

int SettingsDialog::selectedRow() const {
    // Asks for the selection, not the current row, because Qt can keep a current row while nothing
    // is selected. The buttons must act on what the user sees highlighted.
    const QList<QListWidgetItem*> selected = pictureList_->selectedItems();
    return selected.isEmpty() ? -1 : pictureList_->row(selected.first());
}

void SettingsDialog::addPicture() {
    const QString path = pickPictureFile_(this, QStringLiteral("jpg(*.jpg);;bmp(*.bmp);;all(*.*)"));
    if (path.isEmpty()) return;

    for (int row = 0; row < pictureList_->count(); ++row) {
        // Compared without regard to case, so a.jpg and A.JPG in the same folder count as one
        // picture. This comes before the file is opened, which spares decoding a picture that will
        // be turned down anyway.
        if (pictureList_->item(row)->text().compare(path, Qt::CaseInsensitive) == 0) {
            quillot::showMessage(MessageKind::Error, QStringLiteral("添加的图片地址已经存在"),
                                 this);
            return;
        }
    }

    if (!quillot::HasPictureExtension(path.toStdString())) {
        quillot::showMessage(MessageKind::Error, QStringLiteral("请选jpg或bmp格式的图片"), this);
        return;
    }

    // The size comes from the file's header; a small copy is decoded to know that the
    // picture can be read. A photo of many megapixels read whole would pass Qt's memory
    // limit for images and be taken for a damaged file.
    QImageReader reader(path, path.endsWith(QStringLiteral(".jpg")) ? "jpeg" : "bmp");
    const QSize picture = reader.size();
    // The 256 x 256 box is first cut down to the picture's own size, so that small pictures are
    // not enlarged. 6000 x 4000 is decoded as 256 x 170. A strip of 10000 x 10 would come out as
    // 256 x 0, and expandedTo() lifts the height to 1.
    if (picture.isValid())
        reader.setScaledSize(picture.scaled(QSize(256, 256).boundedTo(picture), Qt::KeepAspectRatio)
                                 .expandedTo(QSize(1, 1)));
    if (!picture.isValid() || reader.read().isNull()) {
        quillot::showMessage(
            MessageKind::Error,
            QStringLiteral("无法读取这张图片，可能文件不存在、已损坏或不是图片。\n") + path +
                QStringLiteral("\n") + reader.errorString(),
            this);
        return;
    }

    const QSize screen = PrimaryScreenSize();
    // The question is asked only when the proportions differ, as && stops at the first false part.
    // Any answer but Yes, including closing the box, leaves the list unchanged.
    if (!quillot::HasScreenProportions(screen.width(), screen.height(), picture.width(),
                                       picture.height()) &&
        quillot::showMessage(
            MessageKind::Question,
            QStringLiteral("图片长宽比例与屏幕长宽不一致，会发生扭曲或变形，确认加入吗？"),
            this) != QMessageBox::Yes) {
        return;
    }
    pictureList_->addItem(path);
}

void SettingsDialog::removeSelectedPicture() {
    const int row = selectedRow();
    if (row < 0) return;
    // takeItem() hands the item over to the caller, so it must be deleted here.
    delete pictureList_->takeItem(row);
    // Qt would select the neighbour, and a second "删除" would take a picture the user
    // never chose.
    pictureList_->setCurrentRow(-1);
    pictureList_->clearSelection();
}

void SettingsDialog::clearPictures() {
    pictureList_->clear();
}

void SettingsDialog::moveSelectedPicture(int step) {
    const int row = selectedRow();
    const int target = row + step;
    // The row needs its own test: with nothing selected it is -1, and a step of +1 gives target 0,
    // which is a valid place.
    if (row < 0 || target < 0 || target >= pictureList_->count()) return;
    QListWidgetItem* item = pictureList_->takeItem(row);
    // The target counts in the list without the item, which fits a step of one. Moving a down in
    // a, b, c leaves b, c after the take, and inserting at 1 gives b, a, c. The list owns the item
    // again from here.
    pictureList_->insertItem(target, item);
    // Selected again at its new place, so that repeated clicks carry the same picture further.
    pictureList_->setCurrentRow(target);
    item->setSelected(true);
}

void SettingsDialog::chooseMusic() {
    const QString path = pickMusicFile_(this, QStringLiteral("mp3(*.mp3);;wma(*.wma);;all(*.*)"));
    // Choosing the file already entered changes nothing, not even a music box the user has
    // unticked.
    if (path.isEmpty() || path == musicPathEdit_->text()) return;
    musicPathEdit_->setText(path);
    // setText() emits no textEdited(), so the box is ticked explicitly, as typing would do.
    turnMusicOn();
}

void SettingsDialog::showMissingMusic() {
    const QString path = musicPathEdit_->text();
    // An empty path means no music was chosen and brings no warning. A folder does, as isFile() is
    // false for it.
    missingMusicLabel_->setVisible(!path.isEmpty() && !QFileInfo(path).isFile());
}

void SettingsDialog::turnMusicOn() {
    musicCheck_->setChecked(true);
}

void SettingsDialog::preview() {
    // The host gets the values as they stand in the window, the stay in milliseconds as in the
    // stored settings. Nothing is saved, so cancelling afterwards still discards them.
    host_.previewEyeRest(randomPictureCheck_->isChecked(), pictureStaySpin_->value() * 1000,
                         picturePaths(), musicCheck_->isChecked(), musicPathEdit_->text());
}

// Works in stages: power-off, start at login, calendar account, eye-rest settings. The first
// failure shows a message and returns with the window open and the input intact, but the stages
// already done stay in force. Pressing 确定 again runs them all from the start.
void SettingsDialog::save() {
    const QString timeText = powerOffTimeText();
    const std::optional<quillot::TimeOfDay> time = quillot::ParseTime(timeText.toStdString());
    // Parsed even when the power-off is not ticked. A time that cannot be read therefore stops the
    // whole save, before anything has been changed.
    if (!time) {
        quillot::showMessage(MessageKind::Error, QStringLiteral("时间输入错误"), this);
        return;
    }
    host_.schedulePowerOff(powerOffCheck_->isChecked(), *time);
    host_.setPowerOffStatusText(powerOffCheck_->isChecked()
                                    ? QStringLiteral("当前设定 ") + timeText +
                                          QStringLiteral("自动关机")
                                    : QString());

    const quillot::IoStatus autostart =
        host_.startAtLogin().setEnabled(startAtLoginCheck_->isChecked());
    if (!autostart) {
        quillot::showMessage(
            MessageKind::Error,
            QStringLiteral("无法设置开机自动运行。定时关机设置已生效，视力保护设置没有保存。\n") +
                ToQString(autostart.error),
            this);
        return;
    }

    quillot::SysSettings settings;
    settings.IsUseScene = eyeRestCheck_->isChecked();
    settings.IsSceneRandom = randomPictureCheck_->isChecked();
    settings.IsUseMusic = musicCheck_->isChecked();
    settings.MusicPath = musicPathEdit_->text().toStdString();
    settings.EyeSightTime = eyeRestIntervalSpin_->value();
    settings.SceneStayTime = pictureStaySpin_->value() * 1000;
    const std::vector<std::string> paths = picturePaths();
    // No server: no sync, and nothing of an account is kept.
    const quillot::SyncSettings sync =
        syncServerEdit_->text().trimmed().isEmpty() ? quillot::SyncSettings{} : syncSettingsShown();
    // An address alone is not enough to sync: a calendar has to be chosen, and the list of them
    // comes from a successful test.
    if (!sync.Server.empty() && !sync.isSetUp()) {
        quillot::showMessage(MessageKind::Error,
                             QStringLiteral("请先按“测试连接”，再选择要同步的日历"), this);
        return;
    }
    // An unchanged account is not written again, so a save that only touches the eye-rest settings
    // does not depend on this extra write.
    const bool syncChanged = sync != host_.syncSettings();
    if (syncChanged) {
        // The account only; the password never goes into the file.
        const quillot::IoStatus written =
            quillot::IniFile(host_.dataFile()).update([&sync](quillot::IniDocument& document) {
                quillot::WriteSyncSettings(document, sync);
            });
        // The host is told about the new account only after the file has taken it. A failed write
        // leaves it working with the old one, and the next attempt sees the difference again.
        if (!written) {
            quillot::showMessage(MessageKind::Error,
                                 quillot::WriteFailureText(host_.dataFile(), written), this);
            return;
        }
    }
    // The password is compared separately, because it is not part of SyncSettings. When it alone
    // has changed, the host still gets it, without a write of the account.
    if (syncChanged || syncPasswordEdit_->text() != host_.syncPassword())
        host_.applySyncSettings(sync, syncPasswordEdit_->text());
    // SysSet and the picture list go to the file in one write: both or neither.
    const quillot::IoStatus saved = quillot::SaveSystemSettings(
        host_.dataFile(), settings, host_.savedEyeRestPictures().size(), paths);
    if (!saved) {
        quillot::showMessage(MessageKind::Error, quillot::WriteFailureText(host_.dataFile(), saved),
                             this);
        return;
    }
    // Applied after the file has accepted them, so the running program does not use eye-rest
    // settings that a restart would lose.
    host_.applyEyeRestSettings(settings, paths);
    quillot::showMessage(MessageKind::Information, QStringLiteral("设置成功!"), this);
    accept();
}

}  // namespace quillot
