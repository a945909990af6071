// The settings window driven through its controls against a recording host: filling,
// the picture list and its checks, the music field, the preview, OK in its order with
// its failures, and "取消".

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "WindowChecks.h"
#include "core/CalendarSync.h"
#include "core/DataFile.h"
#include "core/EyeRest.h"
#include "core/IniFile.h"
#include "mock/FakeAutostart.h"
#include "platform/Autostart.h"
#include "ui/Controls.h"
#include "ui/SettingsDialog.h"

using namespace quillot;
using quillot::testing::Child;

using namespace std::chrono_literals;

namespace {

// One message box as it stood when it was answered. The strings are copied out, since the box is
// gone by the time a test looks.
struct BoxSeen {
    QString Title;
    QString Text;
};

// Runs `action` and answers every message box it opens: a question with `answer`,
// any other box with its only button. Returns what the boxes said.
QList<BoxSeen> AnswerBoxes(const std::function<void()>& action,
                           QMessageBox::StandardButton answer = QMessageBox::Yes) {
    // The action blocks inside the box's own event loop, so the answer has to come from a timer
    // that fires there. One box is handled per timeout, which lets a chain of boxes be recorded in
    // order; an action that opens none returns an empty list.
    QList<BoxSeen> seen;
    QTimer answerer;
    answerer.setInterval(5);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        // The cast gives null for no modal window and for one that is not a message box, and such
        // a window is left alone.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        // Recorded before the click, because the click closes the box.
        seen.append({box->windowTitle(), box->text()});
        // Null when the box lacks the wanted button, as an error box without "Yes" or "No" does;
        // then its first button is pressed.
        QAbstractButton* button = box->button(answer);
        (button != nullptr ? button : box->buttons().first())->click();
    });
    answerer.start();
    action();
    answerer.stop();
    return seen;
}

// Binary mode keeps line ends as they are, so tests can compare whole files byte for byte. A file
// that cannot be opened reads as an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces what the file held, and closes it on return, so the code under test sees the complete
// contents.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The arguments of one previewEyeRest() call, kept by value so they can be read after the dialog's
// own lists have changed.
struct PreviewCall {
    bool random;
    int stayMilliseconds;
    std::vector<std::string> pictures;
    bool useMusic;
    QString musicPath;
};

// The main window as the settings window sees it, recording what it is told.
class RecordingHost final : public SettingsHost {
public:
    // Besides recording, the host answers from the same fields it was told to change. A second
    // dialog opened on it is therefore filled with what the first one applied, as several tests
    // below rely on.
    explicit RecordingHost(std::filesystem::path dataFile) : file(std::move(dataFile)) {}

    bool isPowerOffScheduled() const override { return powerOffOn; }
    quillot::TimeOfDay powerOffTime() const override { return powerOffAt; }
    void schedulePowerOff(bool on, quillot::TimeOfDay time) override {
        ++scheduleCalls;
        powerOffOn = on;
        powerOffAt = time;
    }
    // Counted as well as stored, so that a refused OK can be told from one that set an empty text.
    void setPowerOffStatusText(const QString& text) override {
        ++statusCalls;
        statusText = text;
    }
    quillot::SysSettings eyeRestSettings() const override { return eyeRest; }
    std::vector<std::string> savedEyeRestPictures() const override { return savedPictures; }
    void applyEyeRestSettings(const quillot::SysSettings& settings,
                              const std::vector<std::string>& pictures) override {
        ++applyCalls;
        eyeRest = settings;
        savedPictures = pictures;
    }
    void previewEyeRest(bool isRandom, int stayMilliseconds,
                        const std::vector<std::string>& pictures, bool isUseMusic,
                        const QString& musicPath) override {
        previews.push_back({isRandom, stayMilliseconds, pictures, isUseMusic, musicPath});
    }
    // Returned by reference to the field, so a test can point an already built window at another
    // file by assigning to file.
    const std::filesystem::path& dataFile() const override { return file; }
    quillot::Autostart& startAtLogin() override { return autostart; }
    quillot::SyncSettings syncSettings() const override { return sync; }
    QString syncPassword() const override { return password; }
    // Asked for after construction: tests set discover when the window already exists, so the
    // window must not fetch it in its constructor.
    SyncServices::Discover calendarDiscovery() const override { return discover; }
    // The password arrives beside the settings and not inside them, which is what keeps it out of
    // the data file.
    void applySyncSettings(const quillot::SyncSettings& settings,
                           const QString& newPassword) override {
        ++syncApplyCalls;
        sync = settings;
        password = newPassword;
    }

    std::filesystem::path file;
    bool powerOffOn = false;
    quillot::TimeOfDay powerOffAt{0};
    int scheduleCalls = 0;
    int statusCalls = 0;
    // Not empty on purpose: switching the power-off off sets an empty text, and that must differ
    // from a text that was not set at all.
    QString statusText = QStringLiteral("untouched");
    quillot::SysSettings eyeRest;
    std::vector<std::string> savedPictures;
    int applyCalls = 0;
    std::vector<PreviewCall> previews;
    quillot::FakeAutostart autostart;
    quillot::SyncSettings sync;
    QString password;
    SyncServices::Discover discover;
    int syncApplyCalls = 0;
};

// A server's answers to discovery, by the account asked with; records every account
// and the thread each call ran on.
struct ScriptedDiscovery {
    // Must be set before the first request, since calling an empty std::function throws. It runs
    // on the requesting thread, not on the test's.
    std::function<CalendarDiscovery(const CalDavAccount&)> answer;
    // Guards the two lists below, which a worker thread fills while the test thread polls calls().
    std::mutex mutex;
    std::vector<CalDavAccount> accounts;
    std::vector<QThread*> threads;

    // The returned function keeps a pointer to this object, so the object must outlive the
    // requests made through it. The stop callback is ignored because these answers come at once.
    SyncServices::Discover function() {
        return [this](const CalDavAccount& account, const std::function<bool()>&) {
            {
                // The lock ends before answer() runs, so a slow answer would not hold up a test
                // polling calls().
                std::lock_guard lock(mutex);
                accounts.push_back(account);
                threads.push_back(QThread::currentThread());
            }
            return answer(account);
        };
    }
    // Counts requests begun, not answered: the account is recorded before answer() is called.
    std::size_t calls() {
        std::lock_guard lock(mutex);
        return accounts.size();
    }
};

// The order matters to the tests: index 1 in the combo box is the work calendar, whose address is
// expected after OK.
CalendarDiscovery TwoCalendars() {
    CalendarDiscovery found;
    found.Calendars = {{"https://dav.example.org/u/personal/", "个人"},
                       {"https://dav.example.org/u/work/", "工作"}};
    return found;
}

// With Kind::None this is not a failure but a successful answer with an empty calendar list, a
// case the dialog has to report on its own.
CalendarDiscovery Failure(RemoteError::Kind kind, int status = 0) {
    CalendarDiscovery found;
    found.Error.kind = kind;
    found.Error.status = status;
    return found;
}

QStringList ListTexts(const QListWidget* list) {
    QStringList items;
    for (int row = 0; row < list->count(); ++row) items << list->item(row)->text();
    return items;
}

// The screen in its own pixels: under a scale factor Qt's geometry counts fewer.
QSize ScreenSize() {
    // A 1280 by 720 geometry at a ratio of 2 gives 2560 by 1440. The picture tests build their
    // files from this size, so it must agree with what the dialog measures a picture against.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
}

// From here on, each finder pairs a control's type with its object name in one place. Renaming an
// object in the dialog means changing the string here and not in the tests.
QGroupBox* PowerOffGroup(const QWidget& w) {
    return Child<QGroupBox>(w, "powerOffGroup");
}

QGroupBox* EyeRestGroup(const QWidget& w) {
    return Child<QGroupBox>(w, "eyeRestGroup");
}

QGroupBox* PictureGroup(const QWidget& w) {
    return Child<QGroupBox>(w, "pictureGroup");
}

QLineEdit* PowerOffTimeEdit(const QWidget& w) {
    return Child<QLineEdit>(w, "powerOffTimeEdit");
}

QCheckBox* PowerOffCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "powerOffCheck");
}

QSpinBox* EyeRestIntervalSpin(const QWidget& w) {
    return Child<QSpinBox>(w, "eyeRestIntervalSpin");
}

QSpinBox* PictureStaySpin(const QWidget& w) {
    return Child<QSpinBox>(w, "pictureStaySpin");
}

QCheckBox* MusicCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "musicCheck");
}

QLineEdit* MusicPathEdit(const QWidget& w) {
    return Child<QLineEdit>(w, "musicPathEdit");
}

QCheckBox* RandomPictureCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "randomPictureCheck");
}

QCheckBox* EyeRestCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "eyeRestCheck");
}

QCheckBox* StartAtLoginCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "startAtLoginCheck");
}

QPushButton* AddPictureButton(const QWidget& w) {
    return Child<QPushButton>(w, "addPictureButton");
}

QPushButton* RemovePictureButton(const QWidget& w) {
    return Child<QPushButton>(w, "removePictureButton");
}

QPushButton* ClearPicturesButton(const QWidget& w) {
    return Child<QPushButton>(w, "clearPicturesButton");
}

QPushButton* MoveUpButton(const QWidget& w) {
    return Child<QPushButton>(w, "moveUpButton");
}

QPushButton* MoveDownButton(const QWidget& w) {
    return Child<QPushButton>(w, "moveDownButton");
}

QPushButton* ChooseMusicButton(const QWidget& w) {
    return Child<QPushButton>(w, "chooseMusicButton");
}

QPushButton* PreviewButton(const QWidget& w) {
    return Child<QPushButton>(w, "previewButton");
}

QPushButton* OkButton(const QWidget& w) {
    return Child<QPushButton>(w, "okButton");
}

QPushButton* CancelButton(const QWidget& w) {
    return Child<QPushButton>(w, "cancelButton");
}

QMenu* PictureMenu(const QWidget& w) {
    return Child<QMenu>(w, "pictureMenu");
}

// The menu entries are found apart from the buttons with the same captions, so that the tests can
// go both ways to each list operation.
QAction* AddPictureAction(const QWidget& w) {
    return Child<QAction>(w, "addPictureAction");
}

QAction* RemovePictureAction(const QWidget& w) {
    return Child<QAction>(w, "removePictureAction");
}

QAction* ClearPicturesAction(const QWidget& w) {
    return Child<QAction>(w, "clearPicturesAction");
}

QAction* MoveUpAction(const QWidget& w) {
    return Child<QAction>(w, "moveUpAction");
}

QAction* MoveDownAction(const QWidget& w) {
    return Child<QAction>(w, "moveDownAction");
}

QLabel* ScreenSizeLabel(const QWidget& w) {
    return Child<QLabel>(w, "screenSizeLabel");
}

QListWidget* PictureList(const QWidget& w) {
    return Child<QListWidget>(w, "pictureList");
}

// The sync controls start here. They share the window with the eye-rest settings and are saved by
// the same OK button.
QLineEdit* SyncServerEdit(const QWidget& w) {
    return Child<QLineEdit>(w, "syncServerEdit");
}

QLineEdit* SyncUserEdit(const QWidget& w) {
    return Child<QLineEdit>(w, "syncUserEdit");
}

QLineEdit* SyncPasswordEdit(const QWidget& w) {
    return Child<QLineEdit>(w, "syncPasswordEdit");
}

QComboBox* SyncCalendarCombo(const QWidget& w) {
    return Child<QComboBox>(w, "syncCalendarCombo");
}

QLabel* SyncResultLabel(const QWidget& w) {
    return Child<QLabel>(w, "syncResultLabel");
}

QCheckBox* TrustCertificateCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "trustCertificateCheck");
}

QPushButton* TestConnectionButton(const QWidget& w) {
    return Child<QPushButton>(w, "testConnectionButton");
}

QPushButton* StopSyncButton(const QWidget& w) {
    return Child<QPushButton>(w, "stopSyncButton");
}

// setText() does not emit textEdited, so this fills the fields without counting as typing. No
// calendar is chosen, so the account is not yet one that OK accepts. The password is distinctive
// enough to be searched for in the saved file.
void FillAccount(const QWidget& w) {
    SyncServerEdit(w)->setText(QStringLiteral("https://dav.example.org/"));
    SyncUserEdit(w)->setText(QStringLiteral("lin"));
    SyncPasswordEdit(w)->setText(QStringLiteral("s3cret-Pa55"));
}

}  // namespace

// Each test works on its own folder, host and window, and the window is neither filled nor shown
// beforehand. Whether a test calls fillFromHost() or show() first is part of what it examines,
// because the two load different things: the host's settings, and the start-at-login entry.
class SettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    // The order is fixed: Path() needs the folder, the host needs the path, and the window is
    // built on the host.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        host_ = std::make_unique<RecordingHost>(Path("System.ini"));
        window_ = std::make_unique<SettingsDialog>(*host_);
        // Stands in place of the system's file window, which a test could not operate. It notes
        // the filter it was offered and returns the prepared path; an empty one means the user
        // cancelled.
        window_->setPictureFilePicker([this](QWidget*, const QString& filter) {
            pictureFilters_ << filter;
            return nextPicture_;
        });
        window_->setMusicFilePicker([this](QWidget*, const QString& filter) {
            musicFilters_ << filter;
            return nextMusic_;
        });
    }
    // Runs against the order of init(), because the window refers to the host. The two next paths
    // are kept between tests, so a test that presses a choose button sets its path first.
    void cleanup() {
        window_.reset();
        host_.reset();
        dir_.reset();
        pictureFilters_.clear();
        musicFilters_.clear();
    }

    void controlsTheirCaptionsAndRanges() {
        SettingsDialog& w = *window_;
        QCOMPARE(w.windowTitle(), QStringLiteral("设置"));
        QCOMPARE(w.size(), QSize(724, 356));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(PowerOffGroup(w)->title(), QStringLiteral("定时关机"));
        QCOMPARE(EyeRestGroup(w)->title(), QStringLiteral("视力定时保护"));
        QCOMPARE(PictureGroup(w)->title(), QStringLiteral("图片列表"));
        // The values here are those of a window that was not filled from the host.
        QCOMPARE(PowerOffTimeEdit(w)->text(), QStringLiteral("00:00"));
        QCOMPARE(PowerOffTimeEdit(w)->maxLength(), 5);
        QCOMPARE(PowerOffCheck(w)->text(), QStringLiteral("启用定时关机"));
        QCOMPARE(EyeRestIntervalSpin(w)->minimum(), 1);
        QCOMPARE(EyeRestIntervalSpin(w)->maximum(), 99999);
        QCOMPARE(PictureStaySpin(w)->minimum(), 1);
        // Seconds × 1000 must fit the 32-bit field the milliseconds are kept in.
        QCOMPARE(PictureStaySpin(w)->maximum(), 2147483);
        // 2147483 * 1000 = 2147483000 fits below INT_MAX, 2147483647, while one second more gives
        // 2147484000 and does not. The product is taken in 64 bits, or the second check would
        // itself overflow.
        QVERIFY(qint64(PictureStaySpin(w)->maximum()) * 1000 <= INT_MAX);
        QVERIFY(qint64(PictureStaySpin(w)->maximum() + 1) * 1000 > INT_MAX);
        QCOMPARE(MusicCheck(w)->text(), QStringLiteral("启用背景音乐"));
        QCOMPARE(MusicPathEdit(w)->text(), QString());
        QCOMPARE(RandomPictureCheck(w)->text(), QStringLiteral("随机显示图片"));
        QCOMPARE(EyeRestCheck(w)->text(), QStringLiteral("启用定时视力保护"));
        QCOMPARE(StartAtLoginCheck(w)->text(), QStringLiteral("开机自动运行本软件"));
        const QStringList captions{AddPictureButton(w)->text(),    RemovePictureButton(w)->text(),
                                   ClearPicturesButton(w)->text(), MoveUpButton(w)->text(),
                                   MoveDownButton(w)->text(),      ChooseMusicButton(w)->text(),
                                   PreviewButton(w)->text(),       OkButton(w)->text(),
                                   CancelButton(w)->text()};
        QCOMPARE(captions, (QStringList{"加入", "删除", "清空", "上移", "下移", "选择", "预览效果",
                                        "确定", "取消"}));
        QStringList menu;
        for (QAction* action : PictureMenu(w)->actions()) menu << action->text();
        QCOMPARE(menu, (QStringList{"加入", "删除", "清空", "上移", "下移"}));
        QCOMPARE(Child<QGroupBox>(w, "syncGroup")->title(), QStringLiteral("日历同步"));
        QCOMPARE(TestConnectionButton(w)->text(), QStringLiteral("测试连接"));
        QCOMPARE(StopSyncButton(w)->text(), QStringLiteral("关闭同步"));
        QCOMPARE(TrustCertificateCheck(w)->text(), QStringLiteral("信任这个证书"));
        QCOMPARE(SyncPasswordEdit(w)->echoMode(), QLineEdit::Password);
        // Compares the action objects themselves, so a menu entry with the right caption but wired
        // up as a separate action would fail.
        QCOMPARE(PictureMenu(w)->actions(),
                 (QList<QAction*>{AddPictureAction(w), RemovePictureAction(w),
                                  ClearPicturesAction(w), MoveUpAction(w), MoveDownAction(w)}));
        const QSize screen = ScreenSize();
        QCOMPARE(ScreenSizeLabel(w)->text(),
                 QStringLiteral("屏幕分辨率:%1*%2").arg(screen.width()).arg(screen.height()));
    }

    // Supplies the points column, one row for each font size the layout has to survive.
    void layoutKeepsEveryControlWholeAndApart_data() { quillot::testing::AddFontRows(); }

    // Run again with QT_SCALE_FACTOR=2 (see CMakeLists.txt): the screen's own pixels,
    // twice what Qt's geometry counts there.
    void screenSizeCountsTheScreensPixels() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without the variable the factor is 1 and the label must show Qt's own geometry. With 2,
        // a logical width of 1280 must read 2560.
        const double factor =
            qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
        // Confirms that the platform really applied the factor; otherwise the expected numbers
        // below would be computed from a scale that is not in force.
        QCOMPARE(screen->devicePixelRatio(), factor);
        const QSize logical = screen->geometry().size();
        window_->show();
        QCOMPARE(ScreenSizeLabel(*window_)->text(), QStringLiteral("屏幕分辨率:%1*%2")
                                                        .arg(qRound(logical.width() * factor))
                                                        .arg(qRound(logical.height() * factor)));
    }

    void layoutKeepsEveryControlWholeAndApart() {
        QFETCH(int, points);
        const quillot::testing::ApplicationFontSize font(points);
        // A window of its own, because window_ was built by init() before this font size was set.
        SettingsDialog window(*host_);
        window.show();
        const QStringList faults = quillot::testing::LayoutFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void longMusicPathShowsItsBeginning() {
        host_->eyeRest.MusicPath =
            "/home/user/音乐/一个很长的文件夹名字/另一个很长的文件夹名字/背景音乐/传奇.mp3";
        window_->show();
        window_->fillFromHost();
        QLineEdit* path = MusicPathEdit(*window_);
        // Guards the check after it: if the path fitted into the field, its beginning would be
        // visible whatever the dialog did.
        QVERIFY(path->fontMetrics().horizontalAdvance(path->text()) > path->width());
        QVERIFY(quillot::testing::ShowsItsBeginning(path));
    }

    void fillShowsTheHostsSettings() {
        host_->powerOffOn = true;
        host_->powerOffAt = 22h + 30min;
        // In the order of the fields: eye rest on, 45 minutes, 5500 milliseconds, random order on,
        // music off, music path.
        host_->eyeRest = {true, 45, 5500, true, false, "/music/传奇.mp3"};
        host_->savedPictures = {"/p/one.jpg", "/p/two.bmp"};
        window_->fillFromHost();
        SettingsDialog& w = *window_;
        QVERIFY(PowerOffCheck(w)->isChecked());
        QCOMPARE(w.powerOffTimeText(), QStringLiteral("22:30"));
        QCOMPARE(PictureStaySpin(w)->value(), 5);  // 5500 ms shows 5 s
        QCOMPARE(EyeRestIntervalSpin(w)->value(), 45);
        QVERIFY(EyeRestCheck(w)->isChecked());
        QVERIFY(RandomPictureCheck(w)->isChecked());
        // Filling the path is not the user's change: music stays off.
        QVERIFY(!MusicCheck(w)->isChecked());
        QCOMPARE(MusicPathEdit(w)->text(), QStringLiteral("/music/传奇.mp3"));
        QCOMPARE(ListTexts(PictureList(w)), (QStringList{"/p/one.jpg", "/p/two.bmp"}));
    }

    // The note must follow both ways a path can arrive, filled from the host or changed in the
    // field, and must treat an empty path as no choice rather than as a missing file.
    void musicFileThatIsNotThereIsPointedOut() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString existing = folder.filePath(QStringLiteral("传奇.mp3"));
        // An empty file is enough here, since the note depends on the file being there and not on
        // what it holds.
        QFile music(existing);
        QVERIFY(music.open(QIODevice::WriteOnly));
        music.close();
        // isVisible() is false for every child of a window that is not shown, so without this the
        // rows that expect the note would fail.
        window_->show();
        const QLabel* note = Child<QLabel>(*window_, "missingMusicLabel");
        const std::pair<QString, bool> filled[] = {
            {existing, false},
            {QStringLiteral("/usr/bin/传奇.mp3"), true},
            {folder.path(), true},  // a folder is no music
            {QString(), false},     // no music chosen: nothing to say
        };
        for (const auto& [path, missing] : filled) {
            // One window is refilled for all rows, so the note has to disappear again as well as
            // appear. The last row leaves the field empty for the typing below.
            host_->eyeRest.MusicPath = path.toStdString();
            window_->fillFromHost();
            QVERIFY2(note->isVisible() == missing, qPrintable(path));
        }
        QCOMPARE(note->text(), QStringLiteral("音乐文件不存在"));

        // Typed or chosen, the field is checked as it changes.
        QTest::keyClicks(MusicPathEdit(*window_), QStringLiteral("/no/such.mp3"));
        QVERIFY(note->isVisible());
        // The note takes up room only while it is shown, so the layout is examined in that state.
        const QStringList faults = quillot::testing::LayoutFaults(*window_);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        nextMusic_ = existing;
        ChooseMusicButton(*window_)->click();
        QVERIFY(!note->isVisible());
    }

    void fillLimitsValuesToTheSpinRanges_data() {
        QTest::addColumn<int>("eyeSight");
        QTest::addColumn<int>("stayMs");
        QTest::addColumn<int>("shownEyeSight");
        QTest::addColumn<int>("shownStay");
        QTest::newRow("zero") << 0 << 0 << 1 << 1;
        QTest::newRow("negative") << -5 << -3000 << 1 << 1;
        // 200000 is cut to the spin box's 99999, and INT_MAX / 1000 gives 2147483, exactly the
        // upper limit.
        QTest::newRow("largest") << 200000 << INT_MAX << 99999 << 2147483;
        // 999 / 1000 is 0 in whole seconds, which the lower limit raises to 1.
        QTest::newRow("999 ms rounds down to the least") << 60 << 999 << 60 << 1;
    }
    void fillLimitsValuesToTheSpinRanges() {
        QFETCH(int, eyeSight);
        QFETCH(int, stayMs);
        QFETCH(int, shownEyeSight);
        QFETCH(int, shownStay);
        host_->eyeRest.EyeSightTime = eyeSight;
        host_->eyeRest.SceneStayTime = stayMs;
        window_->fillFromHost();
        QCOMPARE(EyeRestIntervalSpin(*window_)->value(), shownEyeSight);
        QCOMPARE(PictureStaySpin(*window_)->value(), shownStay);
    }

    // The entry belongs to the system and may change while the program runs, so the box is read
    // when the window is shown and not when it is built. Showing must not write it back, hence the
    // count of 0.
    void autoRunBoxShowsTheEntryWhenShown() {
        for (const bool enabled : {true, false}) {
            host_->autostart.enabled = enabled;
            SettingsDialog window(*host_);
            QVERIFY(!StartAtLoginCheck(window)->isChecked());
            window.show();
            QCOMPARE(StartAtLoginCheck(window)->isChecked(), enabled);
            QCOMPARE(host_->autostart.writes, 0);
        }
    }

    void musicBoxIsCheckedOnlyByTheUsersChange() {
        SettingsDialog& w = *window_;
        MusicPathEdit(w)->setText(QStringLiteral("/set/by/program.mp3"));
        QVERIFY(!MusicCheck(w)->isChecked());
        w.show();
        MusicPathEdit(w)->setFocus();
        // A real key press emits textEdited, which setText() above does not. That difference is
        // how the dialog tells the user's change from the program's.
        QTest::keyClick(MusicPathEdit(w), Qt::Key_X);
        QVERIFY(MusicCheck(w)->isChecked());

        // "选择": cancelled changes nothing; a file chosen checks the box.
        MusicCheck(w)->setChecked(false);
        nextMusic_.clear();
        ChooseMusicButton(w)->click();
        QVERIFY(!MusicCheck(w)->isChecked());
        // The x typed earlier landed at the end, where setText() leaves the cursor, so the path
        // now ends in mp3x.
        QCOMPARE(MusicPathEdit(w)->text(), QStringLiteral("/set/by/program.mp3x"));
        nextMusic_ = QStringLiteral("/音乐/new song.wma");
        ChooseMusicButton(w)->click();
        QCOMPARE(MusicPathEdit(w)->text(), nextMusic_);
        QVERIFY(MusicCheck(w)->isChecked());
        QCOMPARE(musicFilters_.first(), QStringLiteral("mp3(*.mp3);;wma(*.wma);;all(*.*)"));
    }

    // Each row names a file, the answer ready for a question, and the exact boxes expected. A row
    // that expects no question still prepares "No", so a question asked by mistake would keep the
    // picture out and fail the row.
    void addPictureChecksInOrder_data() {
        QTest::addColumn<QString>("file");       // what the dialog returns
        QTest::addColumn<QString>("answer");     // to the proportion question
        QTest::addColumn<QStringList>("boxes");  // the texts shown, in order
        QTest::addColumn<bool>("added");
        const QString question =
            QStringLiteral("图片长宽比例与屏幕长宽不一致，会发生扭曲或变形，确认加入吗？");
        QTest::newRow("cancelled") << ""
                                   << "Yes" << QStringList{} << false;
        QTest::newRow("screen proportion, no question") << "screen.jpg"
                                                        << "No" << QStringList{} << true;
        QTest::newRow("bmp of screen proportion") << "screen.bmp"
                                                  << "No" << QStringList{} << true;
        QTest::newRow("half the screen, no question") << "half.jpg"
                                                      << "No" << QStringList{} << true;
        // One pixel is the smallest difference in width, so this row marks how strict the
        // comparison with the screen is.
        QTest::newRow("one pixel wider asks") << "wider.jpg"
                                              << "No" << QStringList{question} << false;
        QTest::newRow("other proportion, yes") << "other.jpg"
                                               << "Yes" << QStringList{question} << true;
        QTest::newRow("other proportion, no") << "other.jpg"
                                              << "No" << QStringList{question} << false;
        // The list already holds old.jpg. This spelling would also fail the extension check, so
        // the duplicate message shows that the duplicate check comes first and ignores case.
        QTest::newRow("duplicate, other case")
            << "OLD.JPG"
            << "Yes" << QStringList{"添加的图片地址已经存在"} << false;
        // The file is a good JPEG of the screen's size, so nothing but the spelling of its
        // extension can turn it down.
        QTest::newRow("upper-case extension")
            << "photo.JPG"
            << "Yes" << QStringList{"请选jpg或bmp格式的图片"} << false;
        QTest::newRow("png") << "photo.png"
                             << "Yes" << QStringList{"请选jpg或bmp格式的图片"} << false;
        // No such file is created, yet the message is about the format: the extension is checked
        // before the file is read.
        QTest::newRow("no extension") << "photo"
                                      << "Yes" << QStringList{"请选jpg或bmp格式的图片"} << false;
        // The extension must be looked for in the file name alone; a search for the last dot in
        // the whole path would find one in the folder's name.
        QTest::newRow("dot only in the folder")
            << "dir.jpg/photo"
            << "Yes" << QStringList{"请选jpg或bmp格式的图片"} << false;
        // This name passes the extension check, so the refusal comes from trying to read the
        // picture.
        QTest::newRow("not a picture") << "broken.jpg"
                                       << "Yes" << QStringList{"LOADFAIL"} << false;
        QTest::newRow("missing file") << "gone.jpg"
                                      << "Yes" << QStringList{"LOADFAIL"} << false;
    }
    void addPictureChecksInOrder() {
        QFETCH(QString, file);
        QFETCH(QString, answer);
        QFETCH(QStringList, boxes);
        QFETCH(bool, added);
        const QSize screen = ScreenSize();
        SavePicture("screen.jpg", screen);
        SavePicture("screen.bmp", screen);
        // A quarter of the width by half the height makes a shape half as wide as the screen's:
        // for 1280 by 720 that is 320 by 360.
        SavePicture("other.jpg", QSize(screen.width() / 4, screen.height() / 2));
        SavePicture("wider.jpg", QSize(screen.width() + 1, screen.height()));
        SavePicture("half.jpg", screen / 2);
        SavePicture("old.jpg", QSize(64, 64));
        SavePicture("photo.JPG", screen);
        SavePicture("photo.png", screen);
        std::filesystem::create_directories(Path("dir.jpg"));
        WriteBytes(Path("broken.jpg"), "this is no jpeg");
        const QString old = QString::fromStdString(Path("old.jpg").string());
        // Put straight into the list, without the dialog's checks, so every row starts with one
        // known entry.
        PictureList(*window_)->addItem(old);

        // An empty name must stay empty: joined to the folder it would become the folder's path
        // and no longer mean "cancelled".
        nextPicture_ =
            file.isEmpty() ? QString() : QString::fromStdString(Path(file.toStdString()).string());
        const QList<BoxSeen> seen =
            AnswerBoxes([this] { AddPictureButton(*window_)->click(); },
                        answer == QStringLiteral("Yes") ? QMessageBox::Yes : QMessageBox::No);
        QStringList texts;
        for (const BoxSeen& box : seen) {
            // The rest of this message is left uncompared; the known beginning is reduced to the
            // mark used in the rows.
            texts << (box.Text.startsWith(QStringLiteral("无法读取这张图片")) ? "LOADFAIL"
                                                                              : box.Text);
            const bool question = box.Text.startsWith(QStringLiteral("图片长宽比例"));
            QCOMPARE(box.Title, question ? QStringLiteral("确认") : QStringLiteral("错误提示"));
        }
        QCOMPARE(texts, boxes);
        // A refused picture must leave the old entry in place, and an accepted one goes to the
        // end.
        const QStringList expected = added ? QStringList{old, nextPicture_} : QStringList{old};
        QCOMPARE(ListTexts(PictureList(*window_)), expected);
        QCOMPARE(pictureFilters_.first(), QStringLiteral("jpg(*.jpg);;bmp(*.bmp);;all(*.*)"));
    }

    // An ordinary 50-megapixel photo: decoded whole it would pass Qt's 128 MB limit for
    // images, and was taken for a damaged file.
    void largePhotoIsAccepted() {
        // 12000 * 6750 is 81,000,000 pixels, or 324 MB at four bytes each, so reading it whole
        // would go well past the limit.
        SavePicture("large.jpg", QSize(12000, 6750));
        nextPicture_ = QString::fromStdString(Path("large.jpg").string());
        const QList<BoxSeen> seen =
            AnswerBoxes([this] { AddPictureButton(*window_)->click(); }, QMessageBox::Yes);
        // At most the proportion question, which the screen's shape decides.
        for (const BoxSeen& box : seen)
            QVERIFY2(box.Text.startsWith(QStringLiteral("图片长宽比例")), qPrintable(box.Text));
        // 12000 by 6750 is 16:9, so a 16:9 screen gives no question and another shape gives one.
        // The dialog's own comparison decides which, so the test does not depend on the machine's
        // screen.
        QCOMPARE(seen.size(), quillot::HasScreenProportions(ScreenSize().width(),
                                                            ScreenSize().height(), 12000, 6750)
                                  ? 0
                                  : 1);
        QCOMPARE(ListTexts(PictureList(*window_)), QStringList{nextPicture_});
    }

    void listOperations() {
        SettingsDialog& w = *window_;
        // Starts each sequence from a, b, c with nothing selected, whatever the previous steps
        // left behind.
        const auto fill = [&] {
            PictureList(w)->clear();
            PictureList(w)->addItems({"a", "b", "c"});
            PictureList(w)->clearSelection();
        };
        const auto select = [&](int row) { PictureList(w)->item(row)->setSelected(true); };
        const auto selected = [&] {
            const auto items = PictureList(w)->selectedItems();
            return items.isEmpty() ? QString() : items.first()->text();
        };

        fill();  // nothing selected: nothing moves, nothing goes
        MoveUpButton(w)->click();
        MoveDownButton(w)->click();
        RemovePictureButton(w)->click();
        QCOMPARE(ListTexts(PictureList(w)), (QStringList{"a", "b", "c"}));

        fill();
        select(0);
        MoveUpButton(w)->click();  // the first cannot go up
        QCOMPARE(ListTexts(PictureList(w)), (QStringList{"a", "b", "c"}));
        // The moved entry keeps its selection. That is why a can be sent from row 0 to 1 and then
        // to 2 below without being selected again.
        MoveDownButton(w)->click();
        QCOMPARE(ListTexts(PictureList(w)), (QStringList{"b", "a", "c"}));
        QCOMPARE(selected(), QStringLiteral("a"));
        MoveDownAction(w)->trigger();
        QCOMPARE(ListTexts(PictureList(w)), (QStringList{"b", "c", "a"}));
        MoveDownButton(w)->click();  // the last cannot go down
        QCOMPARE(ListTexts(PictureList(w)), (QStringList{"b", "c", "a"}));
        // From the last row a goes back to the middle, and the menu's entry does the same as the
        // button.
        MoveUpAction(w)->trigger();
        QCOMPARE(ListTexts(PictureList(w)), (QStringList{"b", "a", "c"}));
        QCOMPARE(selected(), QStringLiteral("a"));

        // Removing the selected a leaves b and c with no selection, so a second press of the
        // button deletes nothing by accident.
        RemovePictureButton(w)->click();
        QCOMPARE(ListTexts(PictureList(w)), (QStringList{"b", "c"}));
        QCOMPARE(selected(), QString());  // nothing is left selected for a second press
        RemovePictureButton(w)->click();
        QCOMPARE(ListTexts(PictureList(w)), (QStringList{"b", "c"}));
        fill();
        select(2);
        RemovePictureAction(w)->trigger();
        QCOMPARE(ListTexts(PictureList(w)), (QStringList{"a", "b"}));
        ClearPicturesAction(w)->trigger();
        QCOMPARE(PictureList(w)->count(), 0);
        fill();
        ClearPicturesButton(w)->click();
        QCOMPARE(PictureList(w)->count(), 0);

        // A picture of the screen's shape raises no question, so the menu entry can be triggered
        // without AnswerBoxes.
        SavePicture("menu.jpg", ScreenSize());
        nextPicture_ = QString::fromStdString(Path("menu.jpg").string());
        AddPictureAction(w)->trigger();
        QCOMPARE(ListTexts(PictureList(w)), QStringList{nextPicture_});
    }

    // Every value is changed after the fill, so a preview that used the host's saved settings
    // would differ in each recorded field but the unsaved ones would match.
    void previewUsesTheUnsavedValues() {
        host_->eyeRest = {true, 60, 5000, false, false, "/saved.mp3"};
        host_->savedPictures = {"/saved.jpg"};
        window_->fillFromHost();
        SettingsDialog& w = *window_;
        PictureList(w)->clear();
        PictureList(w)->addItems({"/new/a.jpg", "/new/b.bmp"});
        RandomPictureCheck(w)->setChecked(true);
        // The largest stay is used to show that seconds times 1000 still fits the int passed to
        // the host.
        PictureStaySpin(w)->setValue(2147483);
        MusicCheck(w)->setChecked(true);
        MusicPathEdit(w)->setText(QStringLiteral("/new/music.wma"));
        PreviewButton(w)->click();
        QCOMPARE(host_->previews.size(), std::size_t{1});
        const PreviewCall& call = host_->previews.front();
        QVERIFY(call.random);
        QCOMPARE(call.stayMilliseconds, 2147483000);
        QCOMPARE(call.pictures, (std::vector<std::string>{"/new/a.jpg", "/new/b.bmp"}));
        QVERIFY(call.useMusic);
        QCOMPARE(call.musicPath, QStringLiteral("/new/music.wma"));
        // Nothing saved, nothing applied.
        QCOMPARE(host_->applyCalls, 0);
        QCOMPARE(host_->savedPictures, std::vector<std::string>{"/saved.jpg"});
        QVERIFY(!std::filesystem::exists(host_->file));
    }

    void okSavesAndAppliesEverything() {
        // ScenePic as loaded: ScenePath0 and a key of another name.
        WriteBytes(
            host_->file,
            "[SysSet]\nIsUseScene=0\n[ScenePic]\nScenePath0=/old/zero.jpg\nfoo=/old/foo.jpg\n");
        // Reading goes by section and not by key name, so the entry called foo counts as a picture
        // too. The host starts with what the file really holds.
        host_->savedPictures =
            quillot::ReadEyeRestPictures(quillot::IniDocument::load(host_->file));
        QCOMPARE(host_->savedPictures, (std::vector<std::string>{"/old/zero.jpg", "/old/foo.jpg"}));
        host_->eyeRest = {false, 60, 5000, false, false, ""};
        window_->fillFromHost();
        SettingsDialog& w = *window_;
        // Shown before the boxes are set, because showing loads the start-at-login box from the
        // entry and would undo a check mark set earlier.
        w.show();
        PowerOffTimeEdit(w)->setText(QStringLiteral("22:30"));
        PowerOffCheck(w)->setChecked(true);
        StartAtLoginCheck(w)->setChecked(true);
        EyeRestCheck(w)->setChecked(true);
        RandomPictureCheck(w)->setChecked(true);
        MusicPathEdit(w)->setText(QStringLiteral("/音乐/传奇.mp3"));
        // Needed because setText() on the path does not switch the music on by itself.
        MusicCheck(w)->setChecked(true);
        EyeRestIntervalSpin(w)->setValue(45);
        PictureStaySpin(w)->setValue(7);
        PictureList(w)->clear();
        PictureList(w)->addItem(QStringLiteral("/新/one.jpg"));

        // Exactly one box is expected, the success message; a failure at any step would show an
        // error text in its place.
        const QList<BoxSeen> seen = AnswerBoxes([&] { OkButton(w)->click(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QStringLiteral("提示信息"));
        QCOMPARE(seen[0].Text, QStringLiteral("设置成功!"));
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(!w.isVisible());

        QCOMPARE(host_->scheduleCalls, 1);
        QVERIFY(host_->powerOffOn);
        QCOMPARE(host_->powerOffAt, quillot::TimeOfDay(22h + 30min));
        QCOMPARE(host_->statusText, QStringLiteral("当前设定 22:30自动关机"));
        QVERIFY(host_->autostart.enabled);
        QCOMPARE(host_->applyCalls, 1);
        // The 7 seconds in the spin box have become 7000 milliseconds.
        const quillot::SysSettings expected{true, 45, 7000, true, true, "/音乐/传奇.mp3"};
        QVERIFY(host_->eyeRest == expected);
        // The host is given the window's list alone. The file below also keeps foo, so a fresh
        // read returns two pictures, with foo first because its key stands first.
        QCOMPARE(host_->savedPictures, std::vector<std::string>{"/新/one.jpg"});

        // The file: SysSet in the window's order, ScenePath0 deleted and written anew
        // after foo, which stays.
        QCOMPARE(ReadBytes(host_->file),
                 std::string("[SysSet]\nIsUseScene=1\nIsSceneRandom=1\nIsUseMusic=1\n"
                             "MusicPath=/音乐/传奇.mp3\nEyeSightTime=45\nSceneStayTime=7000\n"
                             "[ScenePic]\nfoo=/old/foo.jpg\nScenePath0=/新/one.jpg\n"));
        const quillot::IniDocument saved = quillot::IniDocument::load(host_->file);
        // The path given here is the fallback for a file without a music path, so getting the
        // other one back shows that the saved path was read.
        QVERIFY(quillot::ReadSysSet(saved, "/default.mp3") == expected);
        QCOMPARE(quillot::ReadEyeRestPictures(saved),
                 (std::vector<std::string>{"/old/foo.jpg", "/新/one.jpg"}));
    }

    // The first OK writes three keys. After /b.jpg is removed the rest must be renumbered to
    // ScenePath0 and ScenePath1; a ScenePath2 left over from before would bring /c.jpg back a
    // second time.
    void okAfterRemovingAPictureLeavesNoStaleKey() {
        host_->savedPictures = {"/a.jpg", "/b.jpg", "/c.jpg"};
        window_->fillFromHost();
        AnswerBoxes([this] { OkButton(*window_)->click(); });
        // Filled from the same host, which now holds what the first window applied.
        SettingsDialog second(*host_);
        second.fillFromHost();
        PictureList(second)->item(1)->setSelected(true);
        RemovePictureButton(second)->click();
        AnswerBoxes([&] { OkButton(second)->click(); });
        const quillot::IniDocument saved = quillot::IniDocument::load(host_->file);
        QCOMPARE(saved.keyNames("ScenePic"),
                 (std::vector<std::string>{"ScenePath0", "ScenePath1"}));
        QCOMPARE(quillot::ReadEyeRestPictures(saved),
                 (std::vector<std::string>{"/a.jpg", "/c.jpg"}));
    }

    // The spin box counts whole seconds, so 5500 is shown as 5 and saved as 5000 even though the
    // user touched nothing.
    void okSavesStayTimeInWholeSeconds() {
        host_->eyeRest.SceneStayTime = 5500;
        window_->fillFromHost();
        AnswerBoxes([this] { OkButton(*window_)->click(); });
        QCOMPARE(host_->eyeRest.SceneStayTime, 5000);
        QCOMPARE(quillot::IniDocument::load(host_->file).readInteger("SysSet", "SceneStayTime", 0),
                 5000);
        // The largest stay still fits.
        SettingsDialog second(*host_);
        second.fillFromHost();
        // The spin box itself cuts the value to its maximum, so what gets multiplied by 1000
        // cannot pass INT_MAX.
        PictureStaySpin(second)->setValue(9999999);
        QCOMPARE(PictureStaySpin(second)->value(), 2147483);
        AnswerBoxes([&] { OkButton(second)->click(); });
        QCOMPARE(quillot::IniDocument::load(host_->file).readInteger("SysSet", "SceneStayTime", 0),
                 2147483000);
    }

    void okTimeCheck_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("useShut");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("status");
        QTest::newRow("00:00 switched on") << "00:00" << true << true << "当前设定 00:00自动关机";
        // The time is valid but the switch is off, so the schedule is still passed on and the
        // panel text is set to nothing.
        QTest::newRow("23:59 off clears the panel") << "23:59" << false << true << "";
        // A blank in place of the first hour digit is accepted and kept, which is why the expected
        // status has two blanks in a row.
        QTest::newRow("one hour digit") << " 9:30" << true << true << "当前设定  9:30自动关机";
        QTest::newRow("25:00") << "25:00" << true << false << "";
        QTest::newRow("12:60") << "12:60" << true << false << "";
        QTest::newRow("empty") << "" << true << false << "";
        // The time is checked even with the power-off switched off, so an incomplete one stops OK
        // all the same.
        QTest::newRow("minutes half typed") << "12:3" << false << false << "";
    }
    void okTimeCheck() {
        QFETCH(QString, typed);
        QFETCH(bool, useShut);
        QFETCH(bool, accepted);
        QFETCH(QString, status);
        SettingsDialog& w = *window_;
        w.show();
        PowerOffTimeEdit(w)->setText(typed);
        PowerOffCheck(w)->setChecked(useShut);
        const QList<BoxSeen> seen = AnswerBoxes([&] { OkButton(w)->click(); });
        // One box in either case, success or error, so the branches below only have to tell which.
        QCOMPARE(seen.size(), 1);
        if (accepted) {
            QCOMPARE(seen[0].Text, QStringLiteral("设置成功!"));
            QCOMPARE(host_->scheduleCalls, 1);
            QCOMPARE(host_->powerOffOn, useShut);
            QCOMPARE(host_->statusText, status);
        } else {
            QCOMPARE(seen[0].Title, QStringLiteral("错误提示"));
            QCOMPARE(seen[0].Text, QStringLiteral("时间输入错误"));
            // Nothing applied, nothing written, the window stays.
            QCOMPARE(host_->scheduleCalls, 0);
            QCOMPARE(host_->statusCalls, 0);
            // The time is checked before anything takes effect, so no later step may have left a
            // trace, not even the login entry.
            QCOMPARE(host_->autostart.writes, 0);
            QCOMPARE(host_->applyCalls, 0);
            QVERIFY(!std::filesystem::exists(host_->file));
            QVERIFY(w.isVisible());
        }
    }

    // Goes from on to off and back to on. The second window takes its state from the entry itself,
    // which shows that the first OK really changed it.
    void okAutostartOnAndOff() {
        host_->autostart.enabled = true;
        window_->show();
        QVERIFY(StartAtLoginCheck(*window_)->isChecked());
        StartAtLoginCheck(*window_)->setChecked(false);
        QCOMPARE(AnswerBoxes([this] { OkButton(*window_)->click(); }).size(), 1);
        QVERIFY(!host_->autostart.enabled);
        SettingsDialog second(*host_);
        second.show();
        QVERIFY(!StartAtLoginCheck(second)->isChecked());
        StartAtLoginCheck(second)->setChecked(true);
        AnswerBoxes([&] { OkButton(second)->click(); });
        QVERIFY(host_->autostart.enabled);
    }

    void okStopsWhenTheAutostartEntryCannotBeWritten() {
        WriteBytes(host_->file, "[SysSet]\nEyeSightTime=60\n");
        const std::string before = ReadBytes(host_->file);
        // Makes the fake refuse the write and give this text as the reason, which the box must
        // pass on to the user.
        host_->autostart.failWith = "Permission denied";
        window_->show();
        PowerOffTimeEdit(*window_)->setText(QStringLiteral("21:15"));
        PowerOffCheck(*window_)->setChecked(true);
        StartAtLoginCheck(*window_)->setChecked(true);
        // Differs from the 60 in the file, so saving it by mistake would show in the comparison of
        // the bytes.
        EyeRestIntervalSpin(*window_)->setValue(10);
        const QList<BoxSeen> seen = AnswerBoxes([this] { OkButton(*window_)->click(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QStringLiteral("错误提示"));
        QVERIFY(seen[0].Text.contains(QStringLiteral("Permission denied")));
        // It says what took effect and what did not.
        QVERIFY2(seen[0].Text.startsWith(QStringLiteral(
                     "无法设置开机自动运行。定时关机设置已生效，视力保护设置没有保存。")),
                 qPrintable(seen[0].Text));
        // The power-off and its panel are already set; the eye-rest side is not.
        QCOMPARE(host_->scheduleCalls, 1);
        QCOMPARE(host_->statusText, QStringLiteral("当前设定 21:15自动关机"));
        QCOMPARE(host_->applyCalls, 0);
        // The login entry is written before the data file, so a failure there leaves the file
        // exactly as it was.
        QCOMPARE(ReadBytes(host_->file), before);
        QVERIFY(window_->isVisible());
    }

    void okReportsAFailedWriteAndClaimsNoSuccess() {
        // The folder does not exist, so the file cannot be created. The window already exists and
        // picks up the new path when it saves.
        host_->file = Path("no such folder") / "System.ini";
        host_->savedPictures = {"/kept.jpg"};
        window_->fillFromHost();
        window_->show();
        // Makes the window's list differ from the host's, so applying it despite the failed write
        // would be noticed below.
        PictureList(*window_)->clear();
        const QList<BoxSeen> seen = AnswerBoxes([this] { OkButton(*window_)->click(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QStringLiteral("错误提示"));
        // The box has to name the file, so that the user knows what could not be written.
        QVERIFY(seen[0].Text.contains(QStringLiteral("System.ini")));
        QCOMPARE(host_->applyCalls, 0);
        QCOMPARE(host_->savedPictures, std::vector<std::string>{"/kept.jpg"});
        QVERIFY(window_->isVisible());
    }

    // One change is made in each area, the pictures, the power-off and the login entry. None may
    // reach the host or the file, and no question is asked about losing them.
    void cancelDropsEverything() {
        WriteBytes(host_->file, "[ScenePic]\nScenePath0=/a.jpg\n");
        host_->savedPictures = {"/a.jpg"};
        window_->fillFromHost();
        window_->show();
        PictureList(*window_)->addItem(QStringLiteral("/b.jpg"));
        PowerOffCheck(*window_)->setChecked(true);
        StartAtLoginCheck(*window_)->setChecked(true);
        const QList<BoxSeen> seen = AnswerBoxes([this] { CancelButton(*window_)->click(); });
        QVERIFY(seen.isEmpty());
        QCOMPARE(window_->result(), int(QDialog::Rejected));
        QVERIFY(!window_->isVisible());
        // Adding the counters is enough, since none of them can be negative: a sum of 0 means that
        // each is 0.
        QCOMPARE(host_->scheduleCalls + host_->statusCalls + host_->applyCalls, 0);
        QCOMPARE(host_->autostart.writes, 0);
        QCOMPARE(host_->savedPictures, std::vector<std::string>{"/a.jpg"});
        QCOMPARE(ReadBytes(host_->file), std::string("[ScenePic]\nScenePath0=/a.jpg\n"));
    }

    // --- The sync group ----------------------------------------------------------------

    void testConnectionFillsTheCalendarsAndOkSavesTheAccountWithoutThePassword() {
        ScriptedDiscovery server;
        server.answer = [](const CalDavAccount&) { return TwoCalendars(); };
        host_->discover = server.function();
        window_->fillFromHost();
        SettingsDialog& w = *window_;
        w.show();
        FillAccount(w);
        // The click returns while the request is still on its way. The waiting check below runs
        // the event loop, through which the answer reaches the combo box.
        TestConnectionButton(w)->click();
        QTRY_COMPARE(SyncCalendarCombo(w)->count(), 2);
        QCOMPARE(SyncResultLabel(w)->text(), QStringLiteral("连接成功，找到 2 个日历：个人、工作"));
        QVERIFY(TestConnectionButton(w)->isEnabled());
        QCOMPARE(server.calls(), std::size_t(1));
        // Never on the window's thread: it stays live while the server answers.
        QVERIFY(server.threads[0] != QThread::currentThread());
        QCOMPARE(server.accounts[0].Server, std::string("https://dav.example.org/"));
        QCOMPARE(server.accounts[0].User, std::string("lin"));
        QCOMPARE(server.accounts[0].Password, std::string("s3cret-Pa55"));
        // Picks the second calendar, so that saving the first by default would be caught.
        SyncCalendarCombo(w)->setCurrentIndex(1);

        const QList<BoxSeen> seen = AnswerBoxes([&] { OkButton(w)->click(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Text, QStringLiteral("设置成功!"));
        QCOMPARE(host_->syncApplyCalls, 1);
        // The host receives the password for safekeeping, while the file gets the address, the
        // user and the calendar.
        QCOMPARE(host_->password, QStringLiteral("s3cret-Pa55"));
        QCOMPARE(host_->sync.Calendar, std::string("https://dav.example.org/u/work/"));
        const quillot::SyncSettings saved =
            quillot::ReadSyncSettings(quillot::IniDocument::load(host_->file));
        QCOMPARE(saved.Server, std::string("https://dav.example.org/"));
        QCOMPARE(saved.User, std::string("lin"));
        QCOMPARE(saved.Calendar, std::string("https://dav.example.org/u/work/"));
        QCOMPARE(saved.CalendarName, std::string("工作"));
        // The raw bytes are searched and not the parsed settings, because the password must not
        // appear under any key at all.
        const std::string bytes = ReadBytes(host_->file);
        QVERIFY(bytes.find("SyncServer=") != std::string::npos);
        QVERIFY(bytes.find("SyncCalendar=https://dav.example.org/u/work/") != std::string::npos);
        QVERIFY(bytes.find("s3cret-Pa55") == std::string::npos);
    }

    void testConnectionSaysWhatWentWrong_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("noCalendars");
        // The kind travels as an int, a type that a test column takes without registering, and is
        // turned back into the enum in the test.
        QTest::newRow("password") << int(RemoteError::Kind::Auth) << 401 << false;
        QTest::newRow("address") << int(RemoteError::Kind::Network) << 0 << false;
        QTest::newRow("not a CalDAV server") << int(RemoteError::Kind::NotFound) << 404 << false;
        // The server answers without an error but offers nothing to choose, so the text comes from
        // the dialog and not from the error's description.
        QTest::newRow("no calendar") << int(RemoteError::Kind::None) << 0 << true;
    }
    void testConnectionSaysWhatWentWrong() {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(bool, noCalendars);
        ScriptedDiscovery server;
        const CalendarDiscovery answer = Failure(RemoteError::Kind(kind), status);
        server.answer = [answer](const CalDavAccount&) { return answer; };
        host_->discover = server.function();
        window_->fillFromHost();
        window_->show();
        FillAccount(*window_);
        TestConnectionButton(*window_)->click();
        // The button is off while a request runs, so its return marks the end of the test
        // connection.
        QTRY_VERIFY(TestConnectionButton(*window_)->isEnabled());
        const QString expected = noCalendars
                                     ? QStringLiteral("服务器上没有可用的日历")
                                     : ToQString(quillot::DescribeRemoteError(answer.Error));
        // Guards the comparison after it: an empty description would also match a label that says
        // nothing.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(SyncResultLabel(*window_)->text(), expected);
        QCOMPARE(SyncCalendarCombo(*window_)->count(), 0);
        // The offer to trust belongs to certificate errors alone, and none of these rows is one.
        QVERIFY(TrustCertificateCheck(*window_)->isHidden());
        // Nothing chosen: OK refuses to save an account it cannot sync.
        const QList<BoxSeen> seen = AnswerBoxes([&] { OkButton(*window_)->click(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QStringLiteral("错误提示"));
        QCOMPARE(host_->syncApplyCalls, 0);
        QVERIFY(window_->isVisible());
    }

    void acceptedCertificateIsTestedAgainAndSaved() {
        const std::string pem = "-----BEGIN CERTIFICATE-----MIIB-----END CERTIFICATE-----";
        const std::string fingerprint =
            "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:"
            "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
        ScriptedDiscovery server;
        // Refuses until the account carries this certificate. The refusal hands over both the
        // certificate and its fingerprint, which the dialog needs in order to offer it to the
        // user.
        server.answer = [&](const CalDavAccount& account) {
            if (account.Certificate == pem) return TwoCalendars();
            CalendarDiscovery refused = Failure(RemoteError::Kind::Certificate);
            refused.OfferedCertificate = pem;
            refused.OfferedFingerprint = fingerprint;
            return refused;
        };
        host_->discover = server.function();
        window_->fillFromHost();
        SettingsDialog& w = *window_;
        w.show();
        FillAccount(w);
        TestConnectionButton(w)->click();
        QTRY_VERIFY(TrustCertificateCheck(w)->isVisible());
        // The box must come up unchecked: accepting a certificate has to be the user's own act.
        QVERIFY(!TrustCertificateCheck(w)->isChecked());
        const QString shown = SyncResultLabel(w)->text();
        QVERIFY2(shown.startsWith(ToQString(
                     quillot::DescribeRemoteError(Failure(RemoteError::Kind::Certificate).Error))),
                 qPrintable(shown));
        // Every pair of the fingerprint, on lines short enough for the group.
        QCOMPARE(shown.count(QStringLiteral("AB:CD:EF")), 4);
        // The break falls after a run of 11 pairs, with no colon before it. The 32 pairs repeat a
        // block of eight, so AB:CD:EF occurs four times, and the count above would drop if a break
        // cut one of them.
        QVERIFY(shown.contains(QStringLiteral("AB:CD:EF:01:23:45:67:89:AB:CD:EF\n")));
        QCOMPARE(server.calls(), std::size_t(1));
        QVERIFY(server.accounts[0].Certificate.empty());

        // Checking the box starts the second request by itself, this time with the certificate in
        // the account; the test button is not pressed again.
        TrustCertificateCheck(w)->click();
        QTRY_COMPARE(SyncCalendarCombo(w)->count(), 2);
        QCOMPARE(server.calls(), std::size_t(2));
        QCOMPARE(server.accounts[1].Certificate, pem);
        AnswerBoxes([&] { OkButton(w)->click(); });
        QCOMPARE(quillot::ReadSyncSettings(quillot::IniDocument::load(host_->file)).Certificate,
                 pem);
        QCOMPARE(host_->sync.Certificate, pem);
    }

    // The longest thing the group says, the certificate and its fingerprint, at every
    // font size.
    void certificateOfferStaysWhole_data() { quillot::testing::AddFontRows(); }
    void certificateOfferStaysWhole() {
        QFETCH(int, points);
        const quillot::testing::ApplicationFontSize font(points);
        ScriptedDiscovery server;
        server.answer = [](const CalDavAccount&) {
            // A changed certificate is offered to the user in the same way as an unknown one, with
            // its fingerprint and the box to accept it.
            CalendarDiscovery refused = Failure(RemoteError::Kind::CertificateChanged);
            refused.OfferedCertificate = "pem";
            refused.OfferedFingerprint =
                "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:"
                "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
            return refused;
        };
        host_->discover = server.function();
        // Built after the font was set, and filled after discover was, so both are in force when
        // the connection is tested.
        SettingsDialog window(*host_);
        window.fillFromHost();
        window.show();
        FillAccount(window);
        TestConnectionButton(window)->click();
        QTRY_VERIFY(TrustCertificateCheck(window)->isVisible());
        const QStringList faults = quillot::testing::LayoutFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void certificateOfAnotherServerIsNotTrusted() {
        const std::string pem = "-----BEGIN CERTIFICATE-----MIIB-----END CERTIFICATE-----";
        // The fields in order are the server, the user, the calendar's address, its name and the
        // accepted certificate.
        host_->sync = {"https://dav.example.org/", "lin", "https://dav.example.org/u/work/", "工作",
                       pem};
        ScriptedDiscovery server;
        server.answer = [](const CalDavAccount&) { return TwoCalendars(); };
        host_->discover = server.function();
        window_->fillFromHost();
        window_->show();
        // Typed by the user: the certificate was accepted for the old address only.
        SyncServerEdit(*window_)->setText(QStringLiteral("https://other.example.org/"));
        // setText() alone does not emit textEdited, so the signal is sent by hand to make the new
        // address count as typed. Without it the dialog would have no reason to drop the
        // certificate.
        emit SyncServerEdit(*window_)->textEdited(SyncServerEdit(*window_)->text());
        TestConnectionButton(*window_)->click();
        QTRY_COMPARE(server.calls(), std::size_t(1));
        // The server script answers whatever it is sent, so the proof lies in the account it
        // recorded and not in the result.
        QVERIFY(server.accounts[0].Certificate.empty());
    }

    void closingDuringATestDoesNotWaitForTheServer() {
        // Set on the request's thread and read on this one, hence atomic.
        std::atomic<bool> askedToStop = false;
        host_->discover = [&](const CalDavAccount&, const std::function<bool()>& keepGoing) {
            // A server that never answers: only the window's stop ends the request.
            while (keepGoing()) std::this_thread::sleep_for(5ms);
            askedToStop = true;
            return Failure(RemoteError::Kind::Stopped);
        };
        window_->fillFromHost();
        window_->show();
        FillAccount(*window_);
        TestConnectionButton(*window_)->click();
        // The text is set during the click itself, before any event has been processed.
        QCOMPARE(SyncResultLabel(*window_)->text(), QStringLiteral("正在连接服务器…"));
        // The window takes input meanwhile.
        QTest::qWait(50);
        SyncUserEdit(*window_)->setText(QStringLiteral("wang"));
        QCOMPARE(SyncUserEdit(*window_)->text(), QStringLiteral("wang"));
        // Changing a field while a request runs does not end it; destroying the window does.
        QVERIFY(!askedToStop);
        // The flag is true right after this, so the destructor both asks the request to stop and
        // waits until it has noticed. The request's function refers to local variables here, so it
        // must not outlive the window.
        window_.reset();
        QVERIFY(askedToStop);
    }

    // The button empties the fields at once, but sync is turned off for the host and the file only
    // when OK is pressed.
    void stopSyncTurnsItOffAtOk() {
        WriteBytes(host_->file,
                   "[SysSet]\nSyncServer=https://dav.example.org/\nSyncUser=lin\n"
                   "SyncCalendar=https://dav.example.org/u/work/\nSyncCalendarName=工作\n");
        host_->sync = quillot::ReadSyncSettings(quillot::IniDocument::load(host_->file));
        // The password comes from the host, since the file above does not hold one.
        host_->password = QStringLiteral("pw");
        window_->fillFromHost();
        SettingsDialog& w = *window_;
        w.show();
        QCOMPARE(SyncServerEdit(w)->text(), QStringLiteral("https://dav.example.org/"));
        QCOMPARE(SyncCalendarCombo(w)->currentText(), QStringLiteral("工作"));
        QCOMPARE(SyncPasswordEdit(w)->echoMode(), QLineEdit::Password);
        StopSyncButton(w)->click();
        QVERIFY(SyncServerEdit(w)->text().isEmpty());
        QCOMPARE(SyncCalendarCombo(w)->count(), 0);
        AnswerBoxes([&] { OkButton(w)->click(); });
        QCOMPARE(host_->syncApplyCalls, 1);
        QVERIFY(!host_->sync.isSetUp());
        // Read back from the file, because a server address left there would turn sync on again at
        // the next load.
        QVERIFY(!quillot::ReadSyncSettings(quillot::IniDocument::load(host_->file)).isSetUp());
    }

    // Applying the account again would be treated as a change, so OK on an untouched account must
    // not call applySyncSettings().
    void unchangedAccountIsNotWrittenAgain() {
        WriteBytes(host_->file,
                   "[SysSet]\nSyncServer=https://dav.example.org/\nSyncUser=lin\n"
                   "SyncCalendar=https://dav.example.org/u/work/\n"
                   "SyncCalendarName=工作\nSyncToken=t-41\n");
        host_->sync = quillot::ReadSyncSettings(quillot::IniDocument::load(host_->file));
        host_->password = QStringLiteral("pw");
        window_->fillFromHost();
        window_->show();
        AnswerBoxes([&] { OkButton(*window_)->click(); });
        QCOMPARE(host_->syncApplyCalls, 0);
        // OK still writes the other settings into this same section, so the token has to come
        // through that write untouched. It is not a value the window shows.
        QVERIFY(ReadBytes(host_->file).find("SyncToken=t-41") != std::string::npos);
    }

private:
    // Valid once init() has made the folder. Names are taken as UTF-8, so a test may use Chinese
    // ones.
    std::filesystem::path Path(const std::string& name) const {
        return std::filesystem::path(dir_->path().toStdString()) / std::filesystem::u8path(name);
    }
    // Writes a real picture of one colour, since size and format are what the dialog's checks look
    // at.
    void SavePicture(const std::string& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = QString::fromStdString(Path(name).string());
        // The comparison minds case, so photo.JPG falls through to the last choice and is written
        // as a proper JPEG.
        const char* format = name.ends_with(".bmp")   ? "BMP"
                             : name.ends_with(".png") ? "PNG"
                                                      : "JPG";
        QVERIFY(image.save(path, format));
    }

    // Declared in the order in which they depend on each other, so that the window is destroyed
    // before the host and the host before the folder.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RecordingHost> host_;
    std::unique_ptr<SettingsDialog> window_;
    // What the two file pickers return next. Empty stands for a cancelled choice.
    QString nextPicture_;
    QString nextMusic_;
    // Each picker call adds the filter it was given, including calls that end in a cancel.
    QStringList pictureFilters_;
    QStringList musicFilters_;
};

// Widgets need a full QApplication, unlike the scheduler's tests, which run without one.
QTEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
