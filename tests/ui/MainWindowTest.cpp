// The main window through its real controls: list, commands, editor, alert, tray.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "WindowChecks.h"
#include "core/IniFile.h"
#include "mock/FakeAutostart.h"
#include "mock/FakeDesktop.h"
#include "mock/FakePowerOff.h"
#include "mock/FakeSound.h"
#include "ui/AboutDialog.h"
#include "ui/AlertWindow.h"
#include "ui/Appearance.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/Pictures.h"
#include "ui/ReminderEditorDialog.h"

using namespace quillot;
using quillot::testing::Child;
using quillot::testing::LayoutFaults;
using namespace std::chrono;

namespace {

// Monday 2030-06-10, 09:00:00.
LocalDateTime TestNow() {
    // The time half is a duration since midnight, so the clock stands at 9 h. Reminders that keep
    // the default start of 08:30 on this day are therefore half an hour overdue from the first
    // tick, while one set to 23:00 or 23:59 stays quiet unless a test moves the clock that far.
    return {year{2030} / June / 10d, hours{9}};
}

// One reminder as it will stand in the data file. The defaults describe a daily reminder that is
// already due at TestNow(). Tests fill it by position, as in {"item_1", "A", "23:59"} or with the
// two flags after the start time, so the order of the fields is part of its interface and new ones
// belong at the end.
struct ReminderSpec {
    std::string id;
    std::string topic;
    std::string startTime = "08:30";
    bool onlyThisDay = false;
    bool everyDay = true;
    bool everyWeek = false;
    int interval = 5;
    std::string startDate = "2030-06-10";
};

// Renders one INI section with the keys the program reads. LastTime equals StartTime, the state of
// a reminder that has not been snoozed; a test that later finds another LastTime knows that a
// decision was recorded. The date and time texts go in verbatim, so a test can also write an
// unusual form such as " 9:05".
std::string Section(const ReminderSpec& reminder) {
    std::string text = "[" + reminder.id + "]\n";
    text += "Topic=" + reminder.topic + "\n";
    text += "Content=内容 " + reminder.topic + "\n";
    text += "StartDate=" + reminder.startDate + "\n";
    text += "StartTime=" + reminder.startTime + "\n";
    text += "LastTime=" + reminder.startTime + "\n";
    text += "EndDate=2030-12-31\nEndDateFlag=0\nReleaseDate=\nIsUseAlarmSound=1\n";
    text += "Interval=" + std::to_string(reminder.interval) + "\n";
    text += std::string("IsOnlyThisDay=") + (reminder.onlyThisDay ? "1" : "0") + "\n";
    text += std::string("IsEveryDay=") + (reminder.everyDay ? "1" : "0") + "\n";
    text += std::string("IsEveryWeek=") + (reminder.everyWeek ? "1" : "0") + "\n";
    // The weekday flags are the same for each reminder: Monday, Wednesday and Sunday on, the rest
    // off. modifyFillsTheEditorAndSavesInPlace reads Monday, Tuesday and Sunday back from the
    // editor and relies on exactly these values.
    text +=
        "IsMonday=1\nIsTuesday=0\nIsWednesday=1\nIsThursday=0\nIsFriday=0\nIsSaturday=0\n"
        "IsSunday=1\n";
    return text;
}

// What a modal message box said.
struct BoxSeen {
    QString title;
    QString text;
};

// Set by a poller that gave up and read by cleanup(), which turns it into a failure. The detour is
// needed because the poller runs inside an event loop, where it has no way to end the test
// function itself. init() resets it, so one test's timeout does not count against the next.
bool gModalTimedOut = false;
// Owns the pollers of one test, so that none outlives it.
QObject* gPollers = nullptr;

// Calls `answer` with the next modal window or alert above `below` once it is up. Modal windows
// run nested event loops, so this polls from a timer; after 5 s it gives up and closes
// whatever is open, so that a missing window fails the test instead of hanging it.
void WhenModal(std::function<void(QWidget*)> answer, QWidget* below = nullptr) {
    // The parent is what limits the timer's life: cleanup() deletes gPollers and with it each
    // poller that found no window. The answers mostly capture locals of the test by reference, so
    // a timer left running into the next test would write through dangling references.
    auto* poll = new QTimer(gPollers);
    // Shared ownership, because WhenModal returns long before the timer first fires. The handler
    // keeps its own copy of the pointer, and the elapsed time counts from this call, not from the
    // first poll.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // A guarded pointer: a window freed meanwhile must not be mistaken for a new one
    // that happens to get its address.
    const QPointer<QWidget> guarded(below);
    // Remembered apart from the guarded pointer, which becomes null once the window is freed. From
    // then on isBelow() is false for any window, so a new one that reuses the old address is still
    // accepted as new.
    const bool hasBelow = below != nullptr;
    // The captures are by value because the parameters and locals of WhenModal are gone when this
    // runs. `answer` is a copy too, but whatever it refers to by reference must live until the
    // window has been answered.
    QObject::connect(poll, &QTimer::timeout, [poll, clock, answer, guarded, hasBelow] {
        QWidget* modal = QApplication::activeModalWidget();
        const auto isBelow = [&](QWidget* window) {
            return hasBelow && !guarded.isNull() && window == guarded.data();
        };
        // The alert is not modal: it is the next window when no other is above `below`.
        if (modal == nullptr || isBelow(modal)) {
            // Reached when no modal window is open or the topmost one is `below`, for instance an
            // editor with an alert lying over it. A visible alert then takes the place of `modal`;
            // the test against isBelow() keeps an alert that was itself given as `below` from
            // being answered twice.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (qobject_cast<AlertWindow*>(window) != nullptr && window->isVisible() &&
                    !isBelow(window))
                    modal = window;
            }
        }
        if (modal != nullptr && !isBelow(modal) && modal->isVisible()) {
            // The timer must stop before `answer` runs. Answers click buttons that open further
            // windows or wait with QTRY_VERIFY, and both spin a nested event loop; a timer still
            // active would fire in there every 5 ms and give the same answer to a window meant for
            // another poller.
            poll->stop();
            poll->deleteLater();
            answer(modal);
        } else if (clock->elapsed() > 5000) {
            poll->stop();
            // Giving up also stops the timer first, then closes the topmost window it knows of,
            // even if that is `below`. Closing it ends the nested loop in which the test may be
            // stuck, so control gets back to the test and on to cleanup().
            poll->deleteLater();
            gModalTimedOut = true;
            if (modal != nullptr) modal->close();
        }
    });
    poll->start(5);
}

// True once every answer given to WhenModal has run and no dialog or alert is left
// open. The windows the main window opens do not block its commands, so a test waits
// for this after a command before it looks at the outcome.
bool AllAnswered() {
    // A poller that has answered may still be listed here, since deleteLater() frees it only
    // later; isActive() tells the finished ones from those still waiting. A poller is stopped
    // before its answer runs, yet this cannot report too early: the answer runs on the same stack
    // as the waiting test, which checks again only after it has returned.
    for (const QTimer* poll : gPollers->findChildren<QTimer*>()) {
        if (poll->isActive()) return false;
    }
    if (QApplication::activeModalWidget() != nullptr) return false;
    // activeModalWidget() knows nothing of alerts, as they are not modal, so they need a search of
    // their own. Without it a test could go on to look at the table while an alert is still
    // waiting for a decision.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<const AlertWindow*>(window) != nullptr && window->isVisible())
            return false;
    }
    return true;
}

// Answers the next message box with `button` and records it into `seen`.
void AnswerBox(BoxSeen& seen, QMessageBox::StandardButton button, QWidget* below = nullptr) {
    // `seen` is captured by reference and must outlive the answer; `button` is copied, because the
    // parameter is gone when the poller fires. Call this before the command that opens the box: a
    // message box blocks that command, so a line after it would come too late.
    WhenModal(
        [&seen, button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // Any other window is closed and its class name stored as the title. The test's own
            // comparison of the title then fails with the name of the window that did come up,
            // which says more than a bare mismatch.
            if (box == nullptr) {
                seen.title = QStringLiteral("<not a message box: %1>")
                                 .arg(QString::fromLatin1(modal->metaObject()->className()));
                modal->close();
                return;
            }
            // Title and text are read before the click, because the click ends the box and the
            // code that opened it may destroy it. The box has to offer `button` among its standard
            // buttons: QMessageBox::button() gives a null pointer for one it does not have.
            seen.title = box->windowTitle();
            seen.text = box->text();
            box->button(button)->click();
        },
        below);
}

std::optional<std::string> FileValue(const std::filesystem::path& file, const std::string& section,
                                     const std::string& key) {
    // Loads the file anew on each call, so the result is what is on disk at that moment and not
    // what the scheduler holds in memory. The tests use an empty result as the sign that the key,
    // and with it the reminder's section, is gone.
    return IniDocument::load(file).find(section, key);
}

// The reminder list as a user reads it: rows of texts.
struct ReminderList {
    // Not owned: the view belongs to the main window, so a ReminderList must not be used after
    // that window is destroyed. Rows and texts are fetched from the model at each call and nothing
    // is cached, which is why the same object may be asked again after the list has changed.
    QTreeView* view;

    QTreeView* operator->() const { return view; }
    int count() const { return view->model()->rowCount(); }
    QString data(int row, int column, int role) const {
        return view->model()->index(row, column).data(role).toString();
    }
    QString text(int row, int column) const { return data(row, column, Qt::DisplayRole); }
    QString toolTip(int row, int column) const { return data(row, column, Qt::ToolTipRole); }
    // The reminder's id travels with the row in column 0 under Qt::UserRole, out of the user's
    // sight. It ties a row to its section in the file even when positions shift after a deletion.
    QString reminderId(int row) const { return data(row, 0, Qt::UserRole); }
    QString headerText(int column) const {
        return view->model()->headerData(column, Qt::Horizontal).toString();
    }
    // Joins the rectangles of the first and the last column, so the result spans the row across
    // all columns. The coordinates are those of the viewport, the same ones PixelOfRow uses in the
    // grabbed picture.
    QRect rowRect(int row) const {
        const QAbstractItemModel& model = *view->model();
        return view->visualRect(model.index(row, 0))
            .united(view->visualRect(model.index(row, model.columnCount() - 1)));
    }
    // Makes the row the current one, as a click by the user would. The commands for editing and
    // deleting take their target from the list, so tests call this first; `row` must exist in the
    // model.
    void select(int row) const { view->setCurrentIndex(view->model()->index(row, 0)); }
};

QColor PixelOfRow(const ReminderList& list, int row) {
    const QRect rect = list.rowRect(row);
    // The picture is taken of the viewport and not of the whole view, so the header does not shift
    // it against rowRect(). The point lies 200 px into a first column that is 214 px wide, and at
    // half the row's height, clear of the row's borders.
    const QImage image = list->viewport()->grab().toImage();
    // Far right of the topic column, where the short topics leave the background bare.
    return image.pixelColor(rect.left() + 200, rect.center().y());
}

ReminderList ListOf(const MainWindow& main) {
    return {Child<QTreeView>(main, "reminderList")};
}

}  // namespace

// Qt Test calls the private slots in the order of their declaration, with init() before and
// cleanup() after each, and once per row for those with a _data partner. A test writes the data
// file, builds a window over it with MakeMain, sets up the answers, runs a command and compares
// list, table and file. Answers come before the command because a message box holds the command
// until it is pressed.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Removes the folder and the data file in it when it is replaced or destroyed, so no test sees
    // what another has written or which permissions it has changed.
    std::unique_ptr<QTemporaryDir> folder_;
    std::filesystem::path dataFile_;
    // Time stands still until a test calls advance(). That is why a recorded LastTime can be
    // compared exactly, as with "09:00" or, six minutes on, "09:06".
    std::unique_ptr<FixedClock> clock_;
    std::unique_ptr<FakeDesktop> desktop_;
    // Shared with the sound players that the factory in MakeMain produces, so the log remains
    // valid for whichever of them goes last.
    std::shared_ptr<FakeSoundLog> sound_;
    FakePowerOff powerOff_;
    FakeAutostart autostart_;
    // Asked through a lambda each time the window wants to know. A test can therefore flip it
    // while the window is open, to let the tray appear late or vanish.
    bool trayAvailable_ = true;

    void WriteData(const std::vector<ReminderSpec>& reminders) {
        // Opening truncates, so a second call replaces the file entirely. Binary mode keeps the
        // line ends as written, and the stream closes at the end of the function, which puts the
        // whole text on disk before a window is built over it.
        std::ofstream out(dataFile_, std::ios::binary);
        // The eye rest is switched off here, so no rest screen gets between the alerts.
        // EyeSightTime=60 is there to be found again: deleteAllEmptiesListTableAndFile reads it to
        // prove that the settings outlive the reminders.
        out << "[SysSet]\nIsUseScene=0\nEyeSightTime=60\n";
        for (const ReminderSpec& reminder : reminders) out << Section(reminder);
    }

    // Builds the window over dataFile_ with fakes for clock, desktop, power and autostart. The
    // window is a local of the test and so dies before init() replaces those fakes for the next
    // one. Call WriteData first, since the window loads its reminders while it is being built.
    std::unique_ptr<MainWindow> MakeMain(std::function<LoadedSettings()> startupSettings = {}) {
        MainWindowServices services{
            *clock_, *desktop_, powerOff_, autostart_, FakeSoundPlayerFactory(sound_), [this] {
                return trayAvailable_;
            }};
        // Empty by default, in which case the window reads the data file itself. The two tests
        // about the read at start pass a function here and hand over settings that were loaded
        // earlier.
        services.takeStartupSettings = std::move(startupSettings);
        auto window = std::make_unique<MainWindow>(dataFile_, std::move(services));
        // The ticks are driven by the tests, not by the clock on the wall.
        window->scheduler().tickTimer()->setInterval(60 * 60 * 1000);
        // With an interval of one hour no tick comes by itself during a test. Tests either call
        // tick() directly or set the interval to 1 ms for a moment, when the tick has to arrive
        // from within the event loop of an open window. start() leaves the timer active, which
        // several tests check.
        window->scheduler().tickTimer()->start();
        return window;
    }

    // Three daily reminders that are all overdue at 09:00, so a single tick leads to three alerts
    // in table order. Tests that want just one alert move the start of the others to 23:00.
    std::vector<ReminderSpec> ThreeReminders() {
        return {{"item_1", "A"}, {"item_2", "B"}, {"item_3", "C"}};
    }

private slots:
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        // This sets the path only; the file comes into being with WriteData. One test makes use of
        // the gap and puts a folder in its place.
        dataFile_ = std::filesystem::path(folder_->path().toStdString()) / "System.ini";
        clock_ = std::make_unique<FixedClock>(TestNow());
        desktop_ = std::make_unique<FakeDesktop>();
        sound_ = std::make_shared<FakeSoundLog>();
        trayAvailable_ = true;
        // These two fakes are plain members and not pointers, so they are reset by assigning fresh
        // ones. Otherwise calls recorded by one test would still be there in the next.
        powerOff_ = FakePowerOff();
        autostart_ = FakeAutostart();
        gModalTimedOut = false;
        // WhenModal and AllAnswered use this parent without checking it, so it has to exist before
        // the test body starts.
        gPollers = new QObject;
    }

    void cleanup() {
        // Comes before the check on purpose. A failing QVERIFY returns from the function at once,
        // and the pollers of the failed test would then live on into the following one.
        delete gPollers;
        gPollers = nullptr;
        QVERIFY(!gModalTimedOut);
    }

    // First of all, while nothing else has run in this process: showing the main window
    // loads no image-format plugin (nor libjpeg) and not the mobile lookup's library
    // with its phone number data; each costs every start for a window few open.
    void startLoadsNeitherImagePluginsNorTheLookup() {
        // The style the program sets up before its window.
        const QString styleName = QApplication::style()->name();
        QApplication::setStyle(new DrawnIconsStyle(styleName));
        WriteData(ThreeReminders());
        auto main = MakeMain();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        // Linux lists here each file mapped into the process, shared libraries and plugins
        // included. A library loaded once usually stays mapped, so an earlier test that opened the
        // lookup or decoded a picture would spoil the result; this is why the test stands first.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray loaded = maps.readAll();
        // A plain substring search, so a fragment such as "/imageformats/" covers every plugin in
        // that folder whatever its name. The second argument of QVERIFY2 names the entry that was
        // found.
        for (const char* library : {"/imageformats/", "libjpeg", "quillot-lookup", "libQt6Network",
                                    "libcurl", "libgumbo", "libphonenumber", "libgeocoding"}) {
            QVERIFY2(!loaded.contains(library), library);
        }
        // The window is destroyed while the style it was drawn with is still in place; after that
        // the original style is made again from its name.
        main.reset();
        QApplication::setStyle(styleName);
    }

    void layoutKeepsEveryControlWholeAndApart_data() { quillot::testing::AddFontRows(); }
    void layoutKeepsEveryControlWholeAndApart() {
        QFETCH(int, points);
        // Stands before the window, so the window computes its layout with this font size. Being
        // declared first, it is also destroyed after the window.
        const quillot::testing::ApplicationFontSize font(points);
        WriteData(ThreeReminders());
        auto main = MakeMain();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        // Asked after the window is exposed, since layouts are settled when a window is shown. An
        // empty list means no fault; otherwise all faults are joined into one failure message, so
        // a single run shows them together.
        const QStringList faults = LayoutFaults(*main);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void startShowsWindowDateAndRows() {
        WriteData(ThreeReminders());
        auto main = MakeMain();
        QCOMPARE(main->windowTitle(), QStringLiteral("Quillot"));
        // The leading space is part of the panel's text. The date is that of the fixed clock, not
        // of the machine.
        QCOMPARE(main->statusPanel(0)->text(), QStringLiteral(" 2030-06-10"));
        // The three panels add up to the width of the central widget: 85 + 125 + 140 = 350.
        // Changing one of them means changing another, or the size checked below.
        QCOMPARE(main->statusPanel(0)->width(), 85);
        QCOMPARE(main->statusPanel(1)->width(), 125);
        QCOMPARE(main->statusPanel(2)->width(), 140);
        QCOMPARE(main->centralWidget()->size(), QSize(350, 249));
        QVERIFY(main->scheduler().tickTimer()->isActive());

        const ReminderList list = ListOf(*main);
        QCOMPARE(list.headerText(0), QStringLiteral("主题"));
        QCOMPARE(list.headerText(1), QStringLiteral("开始时间"));
        // 214 + 100 = 314 px for both columns. PixelOfRow depends on the first figure: its sample
        // point 200 px into the row must still fall into the topic column.
        QCOMPARE(list->header()->sectionSize(0), 214);
        QCOMPARE(list->header()->sectionSize(1), 100);
        QCOMPARE(list.count(), 3);
        const QStringList topics{"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(list.text(i, 0), topics[i]);
            QCOMPARE(list.text(i, 1), QStringLiteral("2030-06-10 08:30"));
            // The ids were written as item_1 to item_3, so this also shows that the rows stand in
            // the order of the file.
            QCOMPARE(list.reminderId(i), QStringLiteral("item_%1").arg(i + 1));
        }

        const std::vector<std::pair<const char*, QString>> buttons{{"addButton", "新增"},
                                                                   {"editButton", "修改"},
                                                                   {"deleteButton", "删除"},
                                                                   {"settingsButton", "设置"},
                                                                   {"exitButton", "退出"}};
        for (const auto& [name, caption] : buttons)
            QCOMPARE(Child<QPushButton>(*main, name)->text(), caption);

        const std::vector<std::pair<const char*, QString>> side{
            {"googleButton", "Google主页"},    {"googleTranslateButton", "Google翻译在线"},
            {"baiduButton", "百度主页"},       {"hao123Button", "hao123网址之家"},
            {"netEaseButton", "网易门户网站"}, {"sohuButton", "Sohu门户主页"},
            {"taobaoButton", "淘宝购物网站"},  {"shopButton", "我的淘宝旗舰店"},
            {"shop2Button", "淘宝旗舰店2"},    {"sideExitButton", "退出"}};
        for (const auto& [name, tip] : side) {
            QCOMPARE(Child<QToolButton>(*main, name)->toolTip(), tip);
            QVERIFY(!Child<QToolButton>(*main, name)->icon().isNull());
        }
        // The checks so far read properties that hold before the window is shown. Only the layout
        // check needs it on the screen.
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        const QStringList faults = LayoutFaults(*main);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));

        QStringList menuTitles;
        for (QAction* action : main->menuBar()->actions()) menuTitles << action->text();
        QCOMPARE(menuTitles, (QStringList{"工具", "在线", "帮助"}));
        // Collects the texts in menu order. A separator is an action as well, with an empty text,
        // which accounts for the "" between the programs and the calendar entries in the tools
        // menu below.
        const auto captions = [](QMenu* menu) {
            QStringList texts;
            for (QAction* action : menu->actions()) texts << action->text();
            return texts;
        };
        QCOMPARE(
            captions(Child<QMenu>(*main, "toolsMenu")),
            (QStringList{"万年历", "记事本", "计算器", "", "导出日历…", "导入日历…", "立即同步"}));
        QCOMPARE(captions(Child<QMenu>(*main, "onlineMenu")),
                 (QStringList{"百度手机查询", "谷歌在线翻译"}));
        QCOMPARE(captions(Child<QMenu>(*main, "helpMenu")), (QStringList{"关于软件", "帮助文档"}));
        QCOMPARE(captions(Child<QMenu>(*main, "listMenu")),
                 (QStringList{"新增", "修改", "删除", "全部删除"}));
        QCOMPARE(captions(Child<QMenu>(*main, "trayMenu")),
                 (QStringList{"显示", "立即同步", "退出"}));
        // Compares the pointers: the icon has to use this very menu, not another with the same
        // entries.
        QCOMPARE(Child<QSystemTrayIcon>(*main, "trayIcon")->contextMenu(),
                 Child<QMenu>(*main, "trayMenu"));
    }

    void rowsAlternateWhiteAndWindowFace() {
        WriteData(ThreeReminders());
        auto main = MakeMain();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        // Selection and current row are both cleared, because the highlight of either could cover
        // the background at the sampled point.
        ListOf(*main)->clearSelection();
        ListOf(*main)->setCurrentIndex({});
        const QColor face = main->palette().color(QPalette::Window);
        // Guards the test itself. Under a palette with a white window colour the alternating rows
        // would look alike, and the comparisons below would pass without proving anything.
        QVERIFY(face != QColor(Qt::white));
        QCOMPARE(PixelOfRow(ListOf(*main), 0), QColor(Qt::white));
        QCOMPARE(PixelOfRow(ListOf(*main), 1), face);
        QCOMPARE(PixelOfRow(ListOf(*main), 2), QColor(Qt::white));

        // After the middle row is deleted, the colours follow the rows' new places.
        ListOf(*main).select(1);
        BoxSeen seen;
        AnswerBox(seen, QMessageBox::Yes);
        main->deleteSelectedReminder();
        ListOf(*main)->clearSelection();
        ListOf(*main)->setCurrentIndex({});
        // C was the third row and white; with B gone it is the second and must take the window
        // colour. A colour stored with the item instead of derived from its place would fail here.
        QCOMPARE(ListOf(*main).count(), 2);
        QCOMPARE(PixelOfRow(ListOf(*main), 0), QColor(Qt::white));
        QCOMPARE(PixelOfRow(ListOf(*main), 1), face);
    }

    void deletingSecondOfThreeKeepsTheOthersInOrder() {
        WriteData(ThreeReminders());
        auto main = MakeMain();
        ListOf(*main).select(1);

        BoxSeen refused;
        AnswerBox(refused, QMessageBox::No);
        // Returns once the question has been answered, so the checks can follow directly without
        // waiting for AllAnswered().
        main->deleteSelectedReminder();
        QCOMPARE(refused.title, QStringLiteral("确认"));
        QCOMPARE(refused.text, QStringLiteral("确认要删除吗？"));
        QCOMPARE(main->scheduler().reminders().size(), 3u);
        QVERIFY(FileValue(dataFile_, "item_2", "Topic"));

        BoxSeen confirmed;
        AnswerBox(confirmed, QMessageBox::Yes);
        main->deleteSelectedReminder();
        QCOMPARE(ListOf(*main).count(), 2);
        QCOMPARE(ListOf(*main).text(0, 0), QStringLiteral("A"));
        QCOMPARE(ListOf(*main).text(1, 0), QStringLiteral("C"));
        QCOMPARE(main->scheduler().reminders().size(), 2u);
        QCOMPARE(main->scheduler().reminders()[0].Id, std::string("item_1"));
        QCOMPARE(main->scheduler().reminders()[1].Id, std::string("item_3"));
        // Table, list and file are checked separately because they are three copies of the same
        // data. Here the section of item_2 is gone from disk while that of item_3 has kept its id;
        // nothing is renumbered.
        QVERIFY(!FileValue(dataFile_, "item_2", "Topic"));
        QVERIFY(FileValue(dataFile_, "item_3", "Topic"));
    }

    void deleteStillTakesTheChosenReminderAfterAnAlertRebuiltTheList() {
        // While "确认要删除吗？" waits, the timer goes on: an alert for another reminder
        // shows and its pass rebuilds the list, freeing the rows.
        std::vector<ReminderSpec> reminders = ThreeReminders();
        reminders[1].startTime = reminders[2].startTime = "23:00";  // only A is due at 09:00
        WriteData(reminders);
        auto main = MakeMain();
        ListOf(*main).select(1);
        bool alertSeen = false;
        // The answer to the question. It keeps the question open, lets a whole alert come and go
        // inside its event loop, and presses Yes only afterwards.
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            // The question is passed as `below`. It is still the active modal window, so without
            // that this second poller would take the question itself for the window to answer.
            WhenModal(
                [&](QWidget* top) {
                    auto* alert = qobject_cast<AlertWindow*>(top);
                    alertSeen = alert != nullptr;
                    QVERIFY(alert != nullptr);
                    Child<QPushButton>(*alert, "okButton")->click();  // snooze
                },
                box);
            main->scheduler().tickTimer()->setInterval(
                1);  // the next tick, now, inside the question's loop
            // QTRY_VERIFY processes events while it waits. That is what lets the shortened tick
            // fire, the alert open and the inner poller click its button, all while this answer
            // has not yet returned.
            QTRY_VERIFY(alertSeen);
            // Put back at once, so that no more ticks arrive. Then the test waits for the alert to
            // be gone before pressing Yes, because the rebuild that this test is about belongs to
            // the end of the pass.
            main->scheduler().tickTimer()->setInterval(60 * 60 * 1000);
            QTRY_VERIFY(main->openAlert() == nullptr);
            box->button(QMessageBox::Yes)->click();
        });
        main->deleteSelectedReminder();
        QVERIFY(alertSeen);
        QCOMPARE(main->scheduler().reminders().size(), 2u);
        // item_2 is the one missing although its row was rebuilt meanwhile. The deletion must
        // therefore hold on to the reminder itself and not to a row object taken before the
        // question.
        QCOMPARE(main->scheduler().reminders()[0].Id, std::string("item_1"));
        QCOMPARE(main->scheduler().reminders()[1].Id, std::string("item_3"));
        QCOMPARE(ListOf(*main).count(), 2);
        QCOMPARE(ListOf(*main).text(0, 0), QStringLiteral("A"));
        QCOMPARE(ListOf(*main).text(1, 0), QStringLiteral("C"));
        QVERIFY(!FileValue(dataFile_, "item_2", "Topic"));
        QVERIFY(FileValue(dataFile_, "item_1", "Topic"));
        QVERIFY(FileValue(dataFile_, "item_3", "Topic"));
    }

    void deletingTheAlertedReminderClosesItsAlertAndThePassGoesOn() {
        // All three are due at 09:00. While A's alert is open the user deletes A from the
        // list: the alert, which could record nothing, closes, and the pass goes on with B,
        // the entry that moved into A's place, then C.
        WriteData(ThreeReminders());
        auto main = MakeMain();
        // tick() does not wait for the alert: it returns with the window open, and openAlert() can
        // be asked right away. That is why this test needs no WhenModal for the alerts.
        main->scheduler().tick();
        // A guarded pointer becomes null when the alert is destroyed. The test waits for just that
        // further down; a plain pointer would give no sign and would dangle.
        const QPointer<AlertWindow> first = main->openAlert();
        QVERIFY(first != nullptr);
        QTRY_VERIFY(first->isVisible());
        QCOMPARE(first->reminderId(), QStringLiteral("item_1"));

        ListOf(*main).select(0);
        BoxSeen confirmed;
        // The alert is handed over as `below`. It stays visible while the question is up, and the
        // poller would otherwise accept it as the next window and close it as not being a message
        // box.
        AnswerBox(confirmed, QMessageBox::Yes, first);
        main->deleteSelectedReminder();
        QCOMPARE(confirmed.text, QStringLiteral("确认要删除吗？"));
        QVERIFY(!FileValue(dataFile_, "item_1", "Topic"));
        QTRY_VERIFY(first.isNull());
        // No tick is driven between these alerts. Each one opens as soon as the one before it is
        // gone, so it is the same pass that moves on through the table.
        for (const char* next : {"item_2", "item_3"}) {
            const QPointer<AlertWindow> alert = main->openAlert();
            QVERIFY2(alert != nullptr, next);
            QCOMPARE(alert->reminderId(), QString::fromLatin1(next));
            QTRY_VERIFY(alert->isVisible());
            Child<QPushButton>(*alert, "okButton")->click();  // snooze
            QTRY_VERIFY(alert.isNull());
        }
        QVERIFY(main->openAlert() == nullptr);
        QVERIFY(main->scheduler().tickTimer()->isActive());
        // The snooze records the time of the decision, and the clock has not moved since 09:00.
        QCOMPARE(FileValue(dataFile_, "item_2", "LastTime"), std::optional<std::string>("09:00"));

        // 全部删除 takes the open alert's reminder along with the rest.
        clock_->advance(minutes{6});
        // The snooze was recorded at 09:00 with an interval of 5 minutes, so the reminders are due
        // again from 09:05. At 09:06 this tick opens a new alert.
        main->scheduler().tick();
        const QPointer<AlertWindow> again = main->openAlert();
        QVERIFY(again != nullptr);
        // Clearing the list asks no question, so no answer is prepared. The alert has to close by
        // itself, since its reminder no longer exists, and the timer has to run again without a
        // decision by the user.
        main->deleteAllReminders();
        QTRY_VERIFY(again.isNull());
        QVERIFY(main->openAlert() == nullptr);
        QVERIFY(main->scheduler().tickTimer()->isActive());
    }

    void deleteWithoutSelectionAsksNothing() {
        WriteData(ThreeReminders());
        auto main = MakeMain();
        ListOf(*main)->clearSelection();
        main->deleteSelectedReminder();  // a box would block here until the watchdog closed it
        QCOMPARE(main->scheduler().reminders().size(), 3u);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void deleteAllEmptiesListTableAndFile() {
        WriteData(ThreeReminders());
        auto main = MakeMain();
        main->deleteAllReminders();
        QCOMPARE(ListOf(*main).count(), 0);
        QVERIFY(main->scheduler().reminders().empty());
        const IniDocument document = IniDocument::load(dataFile_);
        // Comparing the whole list of sections shows two things at once: no reminder is left
        // behind and the settings section is still there.
        QCOMPARE(document.sectionNames(), std::vector<std::string>{"SysSet"});
        QCOMPARE(document.readInteger("SysSet", "EyeSightTime", 0), 60);

        main->deleteAllReminders();  // on an empty list: nothing to erase
        QVERIFY(main->scheduler().reminders().empty());
    }

    void modifyWithoutSelectionShowsError() {
        WriteData(ThreeReminders());
        auto main = MakeMain();
        BoxSeen seen;
        AnswerBox(seen, QMessageBox::Ok);
        // The error box blocks this call until the poller has pressed OK, so its title and text
        // are complete when the next line compares them.
        main->editSelectedReminder();
        QCOMPARE(seen.title, QStringLiteral("错误提示"));
        QCOMPARE(seen.text, QStringLiteral("没有选择备忘事件"));
        // A double-click on the empty part of the list with no selection opens nothing.
        main->editOnDoubleClick();
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void addThroughTheEditor() {
        WriteData(ThreeReminders());
        auto main = MakeMain();
        // A known place away from the edges of the screen. The editor opens 60 px left of and 50
        // px above the main window, here at (240, 150), and must not be pushed back inside the
        // screen for this comparison.
        main->move(300, 200);
        BoxSeen confirmation;
        QString caption;
        QPoint editorAt;
        WhenModal([&](QWidget* modal) {
            auto* editor = qobject_cast<ReminderEditorDialog*>(modal);
            QVERIFY(editor != nullptr);
            caption = editor->windowTitle();
            editorAt = editor->pos();
            // The main timer goes on while the editor is open.
            QVERIFY(main->scheduler().tickTimer()->isActive());
            // The blanks around the topic are there to be removed: the list and the file are
            // expected to show it without them.
            Child<QLineEdit>(*editor, "topicEdit")->setText(QStringLiteral("  开会  "));
            Child<QLineEdit>(*editor, "startTimeEdit")->setText(QStringLiteral("10:15"));
            Child<QDateEdit>(*editor, "startDateEdit")->setDate(QDate(2030, 6, 11));
            // Prepared before the click on OK, because that click leads straight into the
            // confirmation. The editor is still open beneath it and is passed as `below` so that
            // it is not answered a second time.
            AnswerBox(confirmation, QMessageBox::Ok, editor);
            Child<QPushButton>(*editor, "okButton")->click();
        });
        main->addReminder();
        // Unlike a message box, the editor does not hold up the command: addReminder() returns
        // while it is still open. The values recorded by the answer are valid only after this
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        QCOMPARE(caption, QStringLiteral("新增备忘提醒"));
        QCOMPARE(editorAt, main->pos() + QPoint(-60, -50));
        QCOMPARE(confirmation.title, QStringLiteral("提示信息"));
        QCOMPARE(confirmation.text, QStringLiteral("添加成功"));
        QCOMPARE(main->scheduler().reminders().size(), 4u);
        // The table held item_1 to item_3, and the new entry gets the next id and goes to the end.
        QCOMPARE(main->scheduler().reminders()[3].Id, std::string("item_4"));
        QCOMPARE(ListOf(*main).count(), 4);
        QCOMPARE(ListOf(*main).text(3, 0), QStringLiteral("开会"));
        QCOMPARE(ListOf(*main).text(3, 1), QStringLiteral("2030-06-11 10:15"));
        QCOMPARE(FileValue(dataFile_, "item_4", "Topic"), std::optional<std::string>("开会"));
    }

    // The offsets from the main window would put a window partly off the screen near its
    // edges (the editor's −50 above a main window at the top): every window stays inside
    // the work area.
    void windowsOpenedFromTheMainWindowStayInsideTheWorkArea_data() {
        QTest::addColumn<bool>("topLeft");  // the main window's corner of the work area
        QTest::addColumn<QString>("window");
        QTest::newRow("editor, main window top left") << true << "editor";
        QTest::newRow("settings, main window bottom right") << false << "settings";
        QTest::newRow("lookup, main window bottom right") << false << "lookup";
    }

    void windowsOpenedFromTheMainWindowStayInsideTheWorkArea() {
        QFETCH(bool, topLeft);
        QFETCH(QString, window);
        WriteData(ThreeReminders());
        auto main = MakeMain();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        // The part of the screen that panels and docks leave free. The windows are measured
        // against this and not against the full screen.
        const QRect work = main->screen()->availableGeometry();
        const QSize mainFrame = main->frameGeometry().size();
        // QRect::right() is the last column inside the rectangle, hence the + 1. For a work area
        // 800 px wide starting at 0, right() is 799; a frame of 360 px goes to 440 and covers 440
        // to 799. The same holds for the bottom edge.
        main->move(topLeft ? work.topLeft()
                           : QPoint(work.right() + 1 - mainFrame.width(),
                                    work.bottom() + 1 - mainFrame.height()));
        // The window system may carry out a move later, so the place is awaited. Opening the next
        // window earlier would let it take its offset from the old position.
        QTRY_VERIFY(work.contains(main->frameGeometry()));
        QRect frame;
        WhenModal([&](QWidget* modal) {
            // The frame is read before the close and includes the title bar and borders, which
            // have to fit on the screen as well.
            frame = modal->frameGeometry();
            modal->close();
        });
        if (window == "editor") main->addReminder();
        if (window == "settings") Child<QPushButton>(*main, "settingsButton")->click();
        if (window == "lookup") Child<QAction>(*main, "mobileLookupAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        // Still null if no window was caught. This check tells that case apart from a window in
        // the wrong place.
        QVERIFY(!frame.isNull());
        const QString seen = QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                                 .arg(frame.x())
                                 .arg(frame.y())
                                 .arg(frame.width())
                                 .arg(frame.height())
                                 .arg(work.x())
                                 .arg(work.y())
                                 .arg(work.width())
                                 .arg(work.height());
        QVERIFY2(work.contains(frame), qPrintable(seen));
    }

    void modifyFillsTheEditorAndSavesInPlace() {
        // item_2 has every repeat flag set: the last of the three wins.
        std::vector<ReminderSpec> reminders = ThreeReminders();
        reminders[1].onlyThisDay = reminders[1].everyDay = reminders[1].everyWeek = true;
        reminders[1].interval = 7;
        // One digit for the hour, with a blank in front. The editor has to show the text in just
        // this form, as startTimeText() is compared with it below.
        reminders[1].startTime = " 9:05";
        WriteData(reminders);
        auto main = MakeMain();
        // LastInterval and Interval are made to differ, 30 against 7. The editor must show 7, and
        // saving must set LastInterval to 7 as well, which ends the snooze in force.
        main->scheduler().reminders()[1].LastInterval =
            30;  // a snooze in force; the editor shows Interval
        ListOf(*main).select(1);

        BoxSeen confirmation;
        QString caption, topic, content, startTime;
        // Each start value is the opposite of what is expected, for example daily = true and
        // weekly = false. If the editor never opened, the comparisons would fail instead of
        // passing by chance.
        int interval = 0, updateIndex = -1;
        bool only = true, daily = true, weekly = false, monday = false, tuesday = true,
             sunday = false;
        QDate startDate;
        WhenModal([&](QWidget* modal) {
            auto* editor = qobject_cast<ReminderEditorDialog*>(modal);
            QVERIFY(editor != nullptr);
            caption = editor->windowTitle();
            topic = Child<QLineEdit>(*editor, "topicEdit")->text();
            content = Child<QPlainTextEdit>(*editor, "descriptionEdit")->toPlainText();
            startDate = Child<QDateEdit>(*editor, "startDateEdit")->date();
            startTime = editor->startTimeText();
            interval = Child<QSpinBox>(*editor, "intervalSpin")->value();
            updateIndex = editor->updateIndex();
            only = Child<QCheckBox>(*editor, "onlyThisDayCheck")->isChecked();
            daily = Child<QCheckBox>(*editor, "everyDayCheck")->isChecked();
            weekly = Child<QCheckBox>(*editor, "everyWeekCheck")->isChecked();
            monday = Child<QCheckBox>(*editor, "mondayCheck")->isChecked();
            tuesday = Child<QCheckBox>(*editor, "tuesdayCheck")->isChecked();
            sunday = Child<QCheckBox>(*editor, "sundayCheck")->isChecked();
            Child<QLineEdit>(*editor, "topicEdit")->setText(QStringLiteral("B2"));
            AnswerBox(confirmation, QMessageBox::Ok, editor);
            Child<QPushButton>(*editor, "okButton")->click();
        });
        main->editSelectedReminder();
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        QCOMPARE(caption, QStringLiteral("修改备忘提醒"));
        QCOMPARE(topic, QStringLiteral("B"));
        QCOMPARE(content, QStringLiteral("内容 B"));
        QCOMPARE(startDate, QDate(2030, 6, 10));
        QCOMPARE(startTime, QStringLiteral(" 9:05"));
        QCOMPARE(interval, 7);
        // The editor was opened for the second row, and the index counts from 0.
        QCOMPARE(updateIndex, 1);
        QVERIFY(!only);
        QVERIFY(!daily);
        QVERIFY(weekly);
        QVERIFY(monday);
        QVERIFY(!tuesday);
        QVERIFY(sunday);
        QCOMPARE(confirmation.text, QStringLiteral("修改成功"));
        QCOMPARE(main->scheduler().reminders().size(), 3u);
        // Id and position are unchanged: saving alters the entry in place and does not remove it
        // and add it again.
        QCOMPARE(main->scheduler().reminders()[1].Id, std::string("item_2"));
        QCOMPARE(main->scheduler().reminders()[1].Topic, std::string("B2"));
        QCOMPARE(main->scheduler().reminders()[1].LastInterval, 7);
        QCOMPARE(ListOf(*main).text(1, 0), QStringLiteral("B2"));
        QCOMPARE(FileValue(dataFile_, "item_2", "Topic"), std::optional<std::string>("B2"));
    }

    void cancellingTheEditorStillRebuildsTheList() {
        WriteData(ThreeReminders());
        auto main = MakeMain();
        WhenModal([&](QWidget* modal) {
            auto* editor = qobject_cast<ReminderEditorDialog*>(modal);
            QVERIFY(editor != nullptr);
            // Something changed the table while the editor was open.
            main->scheduler().reminders().erase(main->scheduler().reminders().begin());
            Child<QPushButton>(*editor, "cancelButton")->click();
        });
        main->addReminder();
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        // The erased first entry leaves B and C. The list can only show two rows if it was filled
        // again from the table after the cancel, because the change did not come through the
        // window's own commands.
        QCOMPARE(ListOf(*main).count(), 2);
        QCOMPARE(ListOf(*main).text(0, 0), QStringLiteral("B"));
        QVERIFY(FileValue(dataFile_, "item_1", "Topic"));  // nothing written
    }

    void dueReminderOpensAlertWithTimerStoppedAndCloseBoxRecordsNothing() {
        // A reminder for this day only. It has no further day to come back on, so the alert hides
        // the choice between releasing for today and for ever.
        WriteData({{"item_1", "到点了", "08:30", /*onlyThisDay=*/true, /*everyDay=*/false}});
        auto main = MakeMain();
        // The whole file as text, so the comparison after the close box notices any changed key
        // and not merely those a test would think of.
        const std::string before = IniDocument::load(dataFile_).serialize();
        // These start at the opposite of the expected result, so an alert that never opened cannot
        // pass for a correct one.
        bool timerRanDuringAlert = true, typeHidden = false, hasOwner = true, onTop = false;
        QString topic, title;
        int interval = 0;
        WhenModal([&](QWidget* modal) {
            auto* alert = qobject_cast<AlertWindow*>(modal);
            QVERIFY(alert != nullptr);
            QCOMPARE(main->openAlert(), alert);
            timerRanDuringAlert = main->scheduler().tickTimer()->isActive();
            typeHidden = Child<QComboBox>(*alert, "releaseKindCombo")->isHidden();
            hasOwner = alert->parentWidget() != nullptr;
            onTop = alert->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            topic = Child<QLineEdit>(*alert, "topicEdit")->text();
            title = alert->windowTitle();
            interval = Child<QSpinBox>(*alert, "snoozeSpin")->value();
            alert->close();  // the close box
        });
        main->scheduler().tick();
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        QVERIFY(!timerRanDuringAlert);
        QVERIFY(typeHidden);
        QVERIFY(!hasOwner);
        QVERIFY(onTop);
        QCOMPARE(topic, QStringLiteral("到点了"));
        QCOMPARE(title, QStringLiteral("提醒"));
        QCOMPARE(interval, 5);
        QVERIFY(main->scheduler().tickTimer()->isActive());
        QVERIFY(main->openAlert() == nullptr);
        QCOMPARE(IniDocument::load(dataFile_).serialize(), before);

        // Still due: the next tick alerts again; this time release for ever.
        WhenModal([&](QWidget* modal) {
            auto* alert = qobject_cast<AlertWindow*>(modal);
            QVERIFY(alert != nullptr);
            Child<QCheckBox>(*alert, "releaseCheck")->setChecked(true);
            Child<QPushButton>(*alert, "okButton")->click();
        });
        main->scheduler().tick();
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        // For a reminder of a single day a release needs no choice of kind: the entry leaves the
        // table, the list and the file.
        QVERIFY(main->scheduler().reminders().empty());
        QCOMPARE(ListOf(*main).count(), 0);
        QVERIFY(!FileValue(dataFile_, "item_1", "Topic"));
    }

    void releaseForEverLeavesTheListAfterTheLastAlertOfThePass() {
        WriteData({{"item_1", "一"}, {"item_2", "二"}});
        auto main = MakeMain();
        int rowsDuringSecondAlert = -1;
        WhenModal([&](QWidget* modal) {
            auto* alert = qobject_cast<AlertWindow*>(modal);
            QVERIFY(alert != nullptr);
            QCOMPARE(Child<QLineEdit>(*alert, "topicEdit")->text(), QStringLiteral("一"));
            Child<QCheckBox>(*alert, "releaseCheck")->setChecked(true);
            Child<QComboBox>(*alert, "releaseKindCombo")->setCurrentIndex(1);  // 永久解除
            // Set up before OK is pressed, since the second alert follows from that click. The
            // first alert is given as `below`, so it is not answered again if it is still visible
            // when the poller looks.
            WhenModal(
                [&](QWidget* second) {
                    auto* next = qobject_cast<AlertWindow*>(second);
                    QVERIFY(next != nullptr);
                    QCOMPARE(Child<QLineEdit>(*next, "topicEdit")->text(), QStringLiteral("二"));
                    rowsDuringSecondAlert = ListOf(*main).count();
                    Child<QCheckBox>(*next, "releaseCheck")->setChecked(true);  // release for today
                    Child<QPushButton>(*next, "okButton")->click();
                },
                alert);
            Child<QPushButton>(*alert, "okButton")->click();
        });
        main->scheduler().tick();
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        // Both rows are still there during the second alert although the first reminder was
        // already released for ever. The list is rebuilt when the pass ends, not after each
        // decision.
        QCOMPARE(rowsDuringSecondAlert, 2);
        QCOMPARE(main->scheduler().reminders().size(), 1u);
        QCOMPARE(main->scheduler().reminders()[0].Id, std::string("item_2"));
        // Released for today, the second reminder stays in the table and carries the clock's date;
        // the first is gone altogether.
        QCOMPARE(main->scheduler().reminders()[0].ReleaseDate, std::string("2030-06-10"));
        QCOMPARE(ListOf(*main).count(), 1);
        QCOMPARE(FileValue(dataFile_, "item_2", "ReleaseDate"),
                 std::optional<std::string>("2030-06-10"));
    }

    void alertOpensOnTopOfTheEditor() {
        WriteData({{"item_1", "早会"}});
        auto main = MakeMain();
        bool alertSeen = false;
        WhenModal([&](QWidget* modal) {
            auto* editor = qobject_cast<ReminderEditorDialog*>(modal);
            QVERIFY(editor != nullptr);
            WhenModal(
                [&](QWidget* top) {
                    auto* alert = qobject_cast<AlertWindow*>(top);
                    alertSeen = alert != nullptr;
                    QVERIFY(alert != nullptr);
                    // The timer stands still while an alert waits for its decision, even with the
                    // editor open beneath it. It is checked again after the alert has closed, when
                    // it has to be running.
                    QVERIFY(!main->scheduler().tickTimer()->isActive());
                    Child<QPushButton>(*alert, "okButton")->click();  // snooze
                },
                editor);
            main->scheduler().tickTimer()->setInterval(1);  // the next tick, now
            // The answer to the editor has not returned yet, so the tick, the alert and its answer
            // all have to take place in the event loop of this wait.
            QTRY_VERIFY(alertSeen);
            main->scheduler().tickTimer()->setInterval(60 * 60 * 1000);
            QTRY_VERIFY(main->openAlert() == nullptr);
            QVERIFY(main->scheduler().tickTimer()->isActive());
            Child<QPushButton>(*editor, "cancelButton")->click();
        });
        main->addReminder();
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        QVERIFY(alertSeen);
        // LastTime in the table is a duration since midnight, here 9 h, while the file holds the
        // same moment as the text "09:00".
        QCOMPARE(main->scheduler().reminders()[0].LastTime, TestNow().time);
        QCOMPARE(FileValue(dataFile_, "item_1", "LastTime"), std::optional<std::string>("09:00"));
    }

    // The editor stays open while a reminder comes due: the alert shows over it, its
    // release for ever takes the reminder out of the table before the editor saves,
    // and the save still changes the reminder it was opened for.
    void reminderComesDueWhileTheEditorIsOpen() {
        std::vector<ReminderSpec> reminders = ThreeReminders();
        reminders[1].startTime = reminders[2].startTime = "23:00";  // only A is due at 09:00
        WriteData(reminders);
        auto main = MakeMain();
        ListOf(*main).select(1);
        BoxSeen confirmation;
        QString alertTopic;
        bool editorOpenDuringAlert = false;
        WhenModal([&](QWidget* modal) {
            auto* editor = qobject_cast<ReminderEditorDialog*>(modal);
            QVERIFY(editor != nullptr);
            WhenModal(
                [&](QWidget* top) {
                    auto* alert = qobject_cast<AlertWindow*>(top);
                    QVERIFY(alert != nullptr);
                    alertTopic = Child<QLineEdit>(*alert, "topicEdit")->text();
                    editorOpenDuringAlert = editor->isVisible();
                    Child<QCheckBox>(*alert, "releaseCheck")->setChecked(true);
                    Child<QComboBox>(*alert, "releaseKindCombo")->setCurrentIndex(1);  // 永久解除
                    Child<QPushButton>(*alert, "okButton")->click();
                },
                editor);
            main->scheduler().tickTimer()->setInterval(1);  // the next tick, now
            // The topic is filled in by the answer to the alert, so a text that is no longer empty
            // means that the alert has been up and was read.
            QTRY_VERIFY(!alertTopic.isEmpty());
            main->scheduler().tickTimer()->setInterval(60 * 60 * 1000);
            QTRY_VERIFY(main->openAlert() == nullptr);
            QCOMPARE(main->scheduler().reminders().size(), 2u);  // A has left the table
            Child<QLineEdit>(*editor, "topicEdit")->setText(QStringLiteral("B2"));
            AnswerBox(confirmation, QMessageBox::Ok, editor);
            Child<QPushButton>(*editor, "okButton")->click();
        });
        main->editSelectedReminder();
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        QCOMPARE(alertTopic, QStringLiteral("A"));
        QVERIFY(editorOpenDuringAlert);
        QCOMPARE(confirmation.text, QStringLiteral("修改成功"));
        QCOMPARE(main->scheduler().reminders().size(), 2u);
        // B was at index 1 when the editor opened and moved to 0 when A was released. Saving by
        // the old index would have overwritten C, so C's topic is checked as well.
        QCOMPARE(main->scheduler().reminders()[0].Id, std::string("item_2"));
        QCOMPARE(main->scheduler().reminders()[0].Topic, std::string("B2"));
        QCOMPARE(main->scheduler().reminders()[1].Topic, std::string("C"));
        QCOMPARE(ListOf(*main).count(), 2);
        QCOMPARE(ListOf(*main).text(0, 0), QStringLiteral("B2"));
        QVERIFY(!FileValue(dataFile_, "item_1", "Topic"));
        QCOMPARE(FileValue(dataFile_, "item_2", "Topic"), std::optional<std::string>("B2"));
        QCOMPARE(FileValue(dataFile_, "item_3", "Topic"), std::optional<std::string>("C"));
    }

    // A reminder that comes due while an earlier alert waits: no tick runs meanwhile,
    // and its alert follows the decision, in the same pass when it comes later in the
    // table, in the next pass otherwise.
    void reminderDueWhileAnAlertWaitsComesAfterTheDecision_data() {
        QTest::addColumn<QString>("firstStart");   // item_1 一
        QTest::addColumn<QString>("secondStart");  // item_2 二
        QTest::addColumn<QString>("shownFirst");
        QTest::addColumn<QString>("shownSecond");
        QTest::addColumn<bool>("samePass");
        QTest::newRow("later in the table: the same pass") << "08:30"
                                                           << "09:05"
                                                           << "一"
                                                           << "二" << true;
        QTest::newRow("earlier in the table: the next pass") << "09:05"
                                                             << "08:30"
                                                             << "二"
                                                             << "一" << false;
    }

    void reminderDueWhileAnAlertWaitsComesAfterTheDecision() {
        QFETCH(QString, firstStart);
        QFETCH(QString, secondStart);
        QFETCH(QString, shownFirst);
        QFETCH(QString, shownSecond);
        QFETCH(bool, samePass);
        // In the first row item_1 is due at 09:00 and the pass waits at it; at 09:06 the pass goes
        // on to item_2, which has come due by then. In the second row the pass waits at item_2,
        // with item_1 already behind it, so item_1 has to wait for another tick.
        WriteData({{"item_1", "一", firstStart.toStdString()},
                   {"item_2", "二", secondStart.toStdString()}});
        auto main = MakeMain();
        // The signal marks the end of a pass. Counting it tells whether the second alert came
        // within the same pass or in a new one.
        QSignalSpy passesEnded(&main->scheduler(), &Scheduler::remindersChanged);
        const auto topicOf = [](AlertWindow* alert) {
            return Child<QLineEdit>(*alert, "topicEdit")->text();
        };

        main->scheduler().tick();
        const QPointer<AlertWindow> first = main->openAlert();
        QVERIFY(first != nullptr);
        QTRY_VERIFY(first->isVisible());
        QCOMPARE(topicOf(first), shownFirst);
        QVERIFY(!main->scheduler().tickTimer()->isActive());
        clock_->advance(minutes{6});  // 09:06: both are due now
        main->scheduler().tick();     // as if the timer fired: nothing happens
        QCOMPARE(main->openAlert(), first.data());
        QCOMPARE(passesEnded.count(), 0);

        Child<QPushButton>(*first, "okButton")->click();  // snooze
        QTRY_VERIFY(first.isNull());
        // In the same pass the next alert is already open, no end has been signalled and the timer
        // still rests. Otherwise the pass is over, the timer runs again, and the test drives the
        // tick that brings the second alert.
        if (samePass) {
            QVERIFY(main->openAlert() != nullptr);
            QCOMPARE(passesEnded.count(), 0);
            QVERIFY(!main->scheduler().tickTimer()->isActive());
        } else {
            QVERIFY(main->openAlert() == nullptr);
            QCOMPARE(passesEnded.count(), 1);
            QVERIFY(main->scheduler().tickTimer()->isActive());
            main->scheduler().tick();
        }
        const QPointer<AlertWindow> second = main->openAlert();
        QVERIFY(second != nullptr);
        QCOMPARE(topicOf(second), shownSecond);
        Child<QPushButton>(*second, "okButton")->click();  // snooze
        QTRY_VERIFY(second.isNull());
        QVERIFY(main->openAlert() == nullptr);
        // One end of a pass if both alerts shared it, two if each had its own.
        QCOMPARE(passesEnded.count(), samePass ? 1 : 2);
        QVERIFY(main->scheduler().tickTimer()->isActive());
        // Both show 09:06, the time of the decision. The first alert opened at 09:00, but its
        // button was pressed after the clock had moved on.
        QCOMPARE(FileValue(dataFile_, "item_1", "LastTime"), std::optional<std::string>("09:06"));
        QCOMPARE(FileValue(dataFile_, "item_2", "LastTime"), std::optional<std::string>("09:06"));
    }

    void failedWritesShowAnErrorAndChangeNothing() {
        WriteData(ThreeReminders());
        auto main = MakeMain();
        // A read-only System.ini: the program refuses to replace it, also when it runs
        // as root.
        std::filesystem::permissions(dataFile_, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);

        ListOf(*main).select(1);
        BoxSeen confirm, error;
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            // The error follows from pressing Yes, so its answer is prepared first. The question
            // needs no mention as `below`: the poller cannot fire before the click has closed it.
            AnswerBox(error, QMessageBox::Ok);
            box->button(QMessageBox::Yes)->click();
        });
        main->deleteSelectedReminder();
        QCOMPARE(error.title, QStringLiteral("错误提示"));
        QVERIFY2(error.text.contains(QStringLiteral("System.ini")), qPrintable(error.text));
        // The entry may leave the table only after the file has taken the change. With the write
        // refused, table and list both keep three.
        QCOMPARE(main->scheduler().reminders().size(), 3u);
        QCOMPARE(ListOf(*main).count(), 3);

        BoxSeen allError;
        AnswerBox(allError, QMessageBox::Ok);
        main->deleteAllReminders();
        QCOMPARE(allError.title, QStringLiteral("错误提示"));
        QCOMPARE(main->scheduler().reminders().size(), 3u);
        QCOMPARE(ListOf(*main).count(), 3);

        // The editor's save: an error, no "添加成功", the table as it was.
        BoxSeen saveError;
        bool editorStayedOpen = false;
        WhenModal([&](QWidget* modal) {
            auto* editor = qobject_cast<ReminderEditorDialog*>(modal);
            QVERIFY(editor != nullptr);
            Child<QLineEdit>(*editor, "topicEdit")->setText(QStringLiteral("新事"));
            Child<QLineEdit>(*editor, "startTimeEdit")->setText(QStringLiteral("10:00"));
            AnswerBox(saveError, QMessageBox::Ok, editor);
            Child<QPushButton>(*editor, "okButton")->click();
            // Read right after the click, which returns once the error box has been answered. The
            // editor must still be open, so that the user does not lose what was typed.
            editorStayedOpen = editor->isVisible();
            Child<QPushButton>(*editor, "cancelButton")->click();
        });
        main->addReminder();
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        QCOMPARE(saveError.title, QStringLiteral("错误提示"));
        QVERIFY(saveError.text != QStringLiteral("添加成功"));
        QVERIFY(editorStayedOpen);
        QCOMPARE(main->scheduler().reminders().size(), 3u);

        // The alert's snooze: an error, and the window goes.
        BoxSeen alertError;
        bool alertStayedOpen = false;
        WhenModal([&](QWidget* modal) {
            auto* alert = qobject_cast<AlertWindow*>(modal);
            QVERIFY(alert != nullptr);
            AnswerBox(alertError, QMessageBox::Ok, alert);
            Child<QPushButton>(*alert, "okButton")->click();
            alertStayedOpen = alert->isVisible();
            // Every due reminder alerts in this pass; close each without a decision.
            for (int i = 0; i < 2; ++i) {
                WhenModal([](QWidget* next) { next->close(); }, alert);
            }
            alert->close();
        });
        main->scheduler().tick();
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        // The snooze holds for this run although the file could not take it.
        QCOMPARE(alertError.title, QStringLiteral("错误提示"));
        // 8 * 3600 + 30 * 60 = 30600 s is 08:30, the LastTime from the file. Any other value shows
        // that the snooze was taken over in memory.
        QVERIFY(main->scheduler().reminders()[0].LastTime != seconds(8 * 3600 + 30 * 60));
    }

    void minimisingHidesIntoTheTrayAndShowBringsItBack() {
        WriteData(ThreeReminders());
        auto main = MakeMain();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        main->setWindowState(Qt::WindowMinimized);
        // The window hides in reaction to the change of state, which may arrive through the event
        // loop, so the test waits for it.
        QTRY_VERIFY(!main->isVisible());

        main->restoreFromTray();  // "显示"
        QVERIFY(main->isVisible());
        QVERIFY(!main->isMinimized());

        main->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!main->isVisible());
        // Emits the icon's own signal in place of the desktop, which would do so on a real
        // double-click. The handler runs before the next line.
        emit Child<QSystemTrayIcon>(*main, "trayIcon")->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(main->isVisible());
        QVERIFY(!main->isMinimized());

        // A single click on the icon does not bring it back.
        main->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!main->isVisible());
        emit Child<QSystemTrayIcon>(*main, "trayIcon")->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!main->isVisible());
    }

    void withoutATrayMinimisingLeavesTheWindowReachable() {
        trayAvailable_ = false;
        WriteData(ThreeReminders());
        auto main = MakeMain();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        main->setWindowState(Qt::WindowMinimized);
        // There is no event to wait for when something must not happen. The pause gives the window
        // time to hide, should it do so wrongly.
        QTest::qWait(50);
        QVERIFY(main->isVisible());
        QVERIFY(main->isMinimized());
        QVERIFY(!Child<QSystemTrayIcon>(*main, "trayIcon")->isVisible());
    }

    void aTrayThatComesLateGetsTheIconAndTheWindowHidesOnlyIntoIt() {
        trayAvailable_ = false;  // the panel's tray starts after the program
        WriteData({});           // nothing falls due while the test drives the tick
        auto main = MakeMain();
        auto* icon = Child<QSystemTrayIcon>(*main, "trayIcon");
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QVERIFY(!icon->isVisible());

        trayAvailable_ = true;
        // The tick is an hour away, so it cannot be what finds the tray. That is the work of the
        // "trayWatch" timer, which runs as long as there is no icon.
        QTRY_VERIFY_WITH_TIMEOUT(icon->isVisible(), 5000);
        main->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!main->isVisible());
        emit icon->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(main->isVisible());

        // With the icon in, only the tick looks for the tray: no wake-ups of their own.
        const auto* trayWatch = main->findChild<QTimer*>(QStringLiteral("trayWatch"));
        QVERIFY(trayWatch != nullptr);
        QVERIFY(!trayWatch->isActive());

        // The tray goes away again: at the next tick the icon goes with it, and
        // minimising keeps the window.
        trayAvailable_ = false;
        // With the icon in place the watch timer rests, and the tick is what notices that the tray
        // has gone. Shortening it brings that about now.
        main->scheduler().tickTimer()->setInterval(1);
        QTRY_VERIFY_WITH_TIMEOUT(!icon->isVisible(), 5000);
        main->scheduler().tickTimer()->setInterval(60 * 60 * 1000);
        // Without an icon the watch timer has to run again, or a tray that returns would be
        // noticed by nothing but the tick.
        QVERIFY(trayWatch->isActive());
        main->setWindowState(Qt::WindowMinimized);
        QTest::qWait(50);
        QVERIFY(main->isVisible());
    }

    void bringingBackFromTheTrayRestoresTheOpenDialog() {
        WriteData(ThreeReminders());
        auto main = MakeMain();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        bool dialogRestored = false;
        WhenModal([&](QWidget* editor) {
            // Both windows are minimised, first the dialog and then the main window. Bringing back
            // the main window alone would leave it blocked by a dialog the user cannot see.
            editor->setWindowState(Qt::WindowMinimized);
            main->setWindowState(Qt::WindowMinimized);
            QTRY_VERIFY(!main->isVisible());
            main->restoreFromTray();
            dialogRestored = main->isVisible() && !editor->isMinimized() && editor->isVisible();
            editor->close();
        });
        main->addReminder();
        QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
        QVERIFY(dialogRestored);
    }

    void listRowsStayLegibleUnderADarkTheme() {
        const QPalette saved = QApplication::palette();
        QPalette dark = DarkPalette();
        // A theme whose selected text would hardly show on its highlight.
        dark.setColor(QPalette::Highlight, QColor(90, 90, 90));
        // A lightness of 90 against 40 is only 50 apart, far below the 128 demanded below. The
        // test passes only if the list picks a better pair itself.
        dark.setColor(QPalette::HighlightedText, QColor(40, 40, 40));
        QApplication::setPalette(dark);
        WriteData(ThreeReminders());
        auto main = MakeMain();
        // Put back as soon as the window exists and before any check, because a failing check
        // returns at once and would leave the dark palette to the tests that follow.
        QApplication::setPalette(saved);
        const QPalette list = ListOf(*main)->palette();
        // Lightness apart by at least half the scale: text readable on its row.
        const auto legible = [](const QColor& text, const QColor& back) {
            return std::abs(text.lightness() - back.lightness()) >= 128;
        };
        // Ordinary text is held against both row colours, since the rows alternate between Base
        // and AlternateBase.
        QVERIFY(legible(list.color(QPalette::Text), list.color(QPalette::Base)));
        QVERIFY(legible(list.color(QPalette::Text), list.color(QPalette::AlternateBase)));
        QVERIFY(legible(list.color(QPalette::HighlightedText), list.color(QPalette::Highlight)));
    }

    void bothColumnsStayWholeWithAScrollBar() {
        // Enough rows to overflow the list and force a scroll bar. Starting at 23:59, none of them
        // is due.
        std::vector<ReminderSpec> many;
        for (int i = 1; i <= 30; ++i)
            many.push_back({"item_" + std::to_string(i), "提醒 " + std::to_string(i), "23:59"});
        WriteData(many);
        auto main = MakeMain();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        const ReminderList list = ListOf(*main);
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        const QHeaderView* header = list->header();
        // The scroll bar takes its width from the viewport, so the first column has to give way:
        // the usual 214 + 100 px may no longer fit. The message prints the three figures.
        QVERIFY2(header->sectionSize(0) + header->sectionSize(1) <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 + %2 > %3")
                                .arg(header->sectionSize(0))
                                .arg(header->sectionSize(1))
                                .arg(list->viewport()->width())));
        // The room for the start time is the row's width less that of the first column. The
        // measured text has to be narrower than that, or it would be cut off.
        const QString start = list.text(0, 1);
        QVERIFY(list->fontMetrics().horizontalAdvance(start) <
                list.rowRect(0).width() - header->sectionSize(0));
    }

    void datesSpeakChineseWhateverTheDesktopLocale() {
        // A default-constructed QLocale is a copy of the current default, kept so that it can be
        // put back.
        const QLocale saved;
        QLocale::setDefault(QLocale::c());  // as under LANG=C
        UseChineseLocale();
        // Created after the locale is set, because a widget takes the default locale when it is
        // made.
        QDateEdit edit;
        edit.setDisplayFormat(QStringLiteral("dddd MMMM"));
        edit.setDate(QDate(2030, 6, 10));
        const QString shown = edit.text();
        // Restored before the comparison, which returns on failure and would otherwise leave the
        // changed locale in force.
        QLocale::setDefault(saved);
        QCOMPARE(shown, QStringLiteral("星期一 六月"));
    }

    void everyCloseCommandEndsTheProgram() {
        WriteData(ThreeReminders());
        const std::vector<std::function<void(MainWindow&)>> commands{
            [](MainWindow& m) { Child<QPushButton>(m, "exitButton")->click(); },
            [](MainWindow& m) { Child<QToolButton>(m, "sideExitButton")->click(); },
            [](MainWindow& m) { Child<QAction>(m, "trayExitAction")->trigger(); },
            [](MainWindow& m) { m.close(); }};
        for (const auto& command : commands) {
            // A fresh window for each command, as the one before it has ended.
            auto main = MakeMain();
            main->show();
            QSignalSpy ended(main.get(), &MainWindow::programEnded);
            command(*main);
            // Exactly once: a command that closes the window and also reports the end by itself
            // would count twice.
            QCOMPARE(ended.count(), 1);
            QVERIFY(!main->isVisible());
        }
    }

    void linksToolsHelpAndAbout() {
        WriteData({});
        auto main = MakeMain();
        const WebLinks& links = DefaultWebLinks();
        const std::vector<std::pair<QToolButton*, QUrl>> buttons{
            {Child<QToolButton>(*main, "googleButton"), links.googleHome},
            {Child<QToolButton>(*main, "googleTranslateButton"), links.googleTranslateButton},
            {Child<QToolButton>(*main, "baiduButton"), links.baiduHome},
            {Child<QToolButton>(*main, "hao123Button"), links.hao123Home},
            {Child<QToolButton>(*main, "netEaseButton"), links.netEaseHome},
            {Child<QToolButton>(*main, "sohuButton"), links.sohuHome},
            {Child<QToolButton>(*main, "taobaoButton"), links.taobaoHome},
            {Child<QToolButton>(*main, "shopButton"), links.shopPage1},
            {Child<QToolButton>(*main, "shop2Button"), links.shopPage2}};
        for (const auto& [button, url] : buttons) {
            // Emptied before each click, so the comparison shows that the button opened one
            // address and no other.
            desktop_->openedUrls.clear();
            button->click();
            QCOMPARE(desktop_->openedUrls, QList<QUrl>{url});
        }
        desktop_->openedUrls.clear();
        Child<QAction>(*main, "translateAction")->trigger();
        QCOMPARE(desktop_->openedUrls, QList<QUrl>{links.googleTranslateMenu});
        // translate.google.cn no longer serves translations: both lead to the service's
        // current address.
        for (const QUrl& translate : {links.googleTranslateButton, links.googleTranslateMenu})
            QCOMPARE(translate.host(), QStringLiteral("translate.google.com"));

        Child<QAction>(*main, "notepadAction")->trigger();
        Child<QAction>(*main, "calculatorAction")->trigger();
        // One entry for each command, made of the candidate programs joined by '|'. The fake
        // records what it was asked to start and starts nothing.
        QCOMPARE(desktop_->startedPrograms,
                 (QStringList{TextEditorPrograms().join('|'), CalculatorPrograms().join('|')}));

        BoxSeen help;
        AnswerBox(help, QMessageBox::Ok);
        Child<QAction>(*main, "helpAction")->trigger();
        QCOMPARE(help.title, QStringLiteral("帮助"));
        QCOMPARE(
            help.text.split('\n'),
            (QStringList{"欢迎使用Quillot，该软件完全免费!",
                         "软件支持弹窗和声音提醒，同时提供定时视力保护设置",
                         "自带定时关机功能和万年历功能",
                         "如有问题请反馈到关于信息中的邮箱或QQ,同时欢迎大家访问我们的淘宝旗舰店",
                         "祝您好运!."}));

        // The about box, twice: a fresh box each time, 20 px right and 40 px down.
        main->move(200, 150);
        for (int round = 0; round < 2; ++round) {
            QPoint at;
            // Compared with null and not used otherwise, since the box may be gone by then. The
            // cast in the answer leaves it null if some other window came up.
            QObject* seenBox = nullptr;
            WhenModal([&](QWidget* modal) {
                seenBox = qobject_cast<AboutDialog*>(modal);
                at = modal->pos();
                modal->close();
            });
            Child<QAction>(*main, "aboutAction")->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
            QVERIFY(seenBox != nullptr);
            // The offscreen platform may shift a fresh window by its 2-px frame.
            QVERIFY2((at - (main->pos() + QPoint(20, 40))).manhattanLength() <= 4,
                     qPrintable(QStringLiteral("about box at %1,%2").arg(at.x()).arg(at.y())));
        }

        // The calendar, the lookup (15 px below the main window) and the settings
        // (30 down, 40 right) open modally from their commands.
        struct Command {
            // A command, the class name of the window it must open, with its namespace as the
            // meta-object gives it, and the offset from the main window. An empty offset means
            // that the place is not checked here.
            std::function<void()> run;
            const char* className;
            std::optional<QPoint> offset;
        };
        const Command commands[] = {
            {[&] { Child<QAction>(*main, "calendarAction")->trigger(); }, "quillot::CalendarWindow",
             std::nullopt},
            {[&] { Child<QAction>(*main, "mobileLookupAction")->trigger(); },
             "quillot::MobileLookupDialog", QPoint(0, 15)},
            // Wider than the room right of the centred main window on a small screen: it
            // is kept inside the work area (windowsOpenedFromTheMainWindowStayInsideTheWorkArea).
            {[&] { Child<QPushButton>(*main, "settingsButton")->click(); },
             "quillot::SettingsDialog", std::nullopt},
        };
        for (const Command& command : commands) {
            QString seenClass;
            QPoint at;
            WhenModal([&](QWidget* modal) {
                seenClass = QString::fromLatin1(modal->metaObject()->className());
                at = modal->pos();
                modal->close();
            });
            command.run();
            QTRY_VERIFY_WITH_TIMEOUT(AllAnswered(), 10000);
            QCOMPARE(seenClass, QString::fromLatin1(command.className));
            if (command.offset) {
                // The manhattan length adds both distances, so a shift of 2 px right and 2 px down
                // gives 4 and still passes.
                QVERIFY2((at - (main->pos() + *command.offset)).manhattanLength() <= 4,
                         qPrintable(
                             QStringLiteral("%1 at %2,%3").arg(seenClass).arg(at.x()).arg(at.y())));
            }
            QVERIFY(QApplication::activeModalWidget() == nullptr);
        }
    }

    void expiredSectionsThatCannotBeErasedAreReported() {
        std::vector<ReminderSpec> reminders = ThreeReminders();
        // For one day only, and that day is over. Loading leaves such a reminder out and tries to
        // erase its section from the file.
        reminders[0].onlyThisDay = true;
        reminders[0].everyDay = false;
        reminders[0].startDate = "2030-06-09";  // yesterday: expired
        WriteData(reminders);
        // Readable but not writable: loading succeeds, and it is the erasing that fails.
        std::filesystem::permissions(dataFile_, std::filesystem::perms::owner_read);
        BoxSeen seen;
        // Prepared before the window is built, because the report comes from the load at the start
        // and not from a command. It may appear only once events are processed, hence the wait for
        // the title.
        AnswerBox(seen, QMessageBox::Ok);
        auto main = MakeMain();
        QTRY_VERIFY(!seen.title.isEmpty());
        QCOMPARE(seen.title, QStringLiteral("错误提示"));
        QVERIFY(seen.text.contains(QStringLiteral("System.ini")));
        QCOMPARE(main->scheduler().reminders().size(), 2u);  // left out all the same
        QCOMPARE(ListOf(*main).text(0, 0), QStringLiteral("B"));
        QVERIFY(FileValue(dataFile_, "item_1", "Topic"));
    }

    void messageBoxKindsInChinese() {
        // The captions of the standard buttons come from Qt's own translation, so it has to be
        // installed before the first box is made.
        QVERIFY(InstallQtChineseTranslation());
        struct Case {
            MessageKind kind;
            QString title;
            QMessageBox::Icon icon;
            QStringList buttons;
            QMessageBox::StandardButton press;
        };
        const std::vector<Case> cases{
            {MessageKind::Error, "错误提示", QMessageBox::Critical, {"确定"}, QMessageBox::Ok},
            {MessageKind::Information,
             "提示信息",
             QMessageBox::Information,
             {"确定"},
             QMessageBox::Ok},
            {MessageKind::Warning, "警告", QMessageBox::Warning, {"确定"}, QMessageBox::Ok},
            {MessageKind::Question, "确认", QMessageBox::Question, {"是", "否"}, QMessageBox::No}};
        for (const Case& c : cases) {
            QString title;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QStringList buttons;
            WhenModal([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box != nullptr);
                title = box->windowTitle();
                icon = box->icon();
                for (QAbstractButton* button : box->buttons()) {
                    // Removes the shortcut part of a caption: "是(&Y)" becomes "是(Y)" without the
                    // ampersand, and the piece before the bracket is "是".
                    buttons
                        << button->text().remove(QLatin1Char('&')).section(QLatin1Char('('), 0, 0);
                }
                box->button(c.press)->click();
            });
            // Blocks until the poller has pressed the button, and returns that button as a number.
            QCOMPARE(showMessage(c.kind, QStringLiteral("文字")), int(c.press));
            QCOMPARE(title, c.title);
            QCOMPARE(icon, c.icon);
            // Both lists are sorted, because the order in which a box arranges its buttons depends
            // on the platform's style.
            buttons.sort();
            QStringList expected = c.buttons;
            expected.sort();
            QCOMPARE(buttons, expected);
        }
    }

    // The calendar kinds show the day they fire next; the others keep their start.
    void startColumnShowsTheNextDayOfCalendarKinds() {
        WriteData({{"item_1", "A"}});
        {
            // Appends to what WriteData has just closed. These sections are written by hand since
            // ReminderSpec has no field for RepeatKind.
            std::ofstream out(dataFile_, std::ios::binary | std::ios::app);
            // IsEveryWeek=1 stands beside RepeatKind, yet the expected days follow RepeatKind:
            // where it is given, it decides. EndDate lies in the past but has no effect with
            // EndDateFlag=0.
            const auto calendar = [&](const char* id, const char* startDate, const char* kind) {
                out << "[" << id << "]\nTopic=" << id << "\nStartDate=" << startDate
                    << "\nStartTime=08:30\nLastTime=08:30\nEndDate=2030-01-01\nEndDateFlag=0\n"
                       "IsOnlyThisDay=0\nIsEveryDay=0\nIsEveryWeek=1\nRepeatKind="
                    << kind << "\n";
            };
            calendar("item_2", "2030-01-31", "monthly");
            calendar("item_3", "2028-02-29", "yearly");
            calendar("item_4", "2024-09-17", "lunar-yearly");  // 中秋
        }
        auto main = MakeMain();
        const ReminderList list = ListOf(*main);
        QCOMPARE(list.count(), 4);
        // Counted from 2030-06-10: the daily one keeps its start. The 31st of each month falls on
        // 30 June, the last day of a shorter month. 29 February has passed for 2030 and becomes
        // the 28th in 2031, which is no leap year. The lunar date of 2024-09-17 falls on
        // 2030-09-12.
        const QStringList expected{"2030-06-10 08:30", "2030-06-30 08:30", "2031-02-28 08:30",
                                   "2030-09-12 08:30"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(list.text(i, 1), expected[i]);
            QCOMPARE(list.toolTip(i, 1), expected[i]);
        }
    }

    // The program reads its data file on a thread of its own while the window is built,
    // and hands the window what it read: the window shows that and reads no more.
    void settingsReadWhileStartingAreShownAndNotReadAgain() {
        WriteData(ThreeReminders());
        std::future<LoadedSettings> read = std::async(
            std::launch::async, [this] { return LoadSettings(dataFile_, clock_->now(), ""); });
        // The read has to be finished before the file is overwritten in the next line. Otherwise
        // the thread might see the new content, or half of it.
        read.wait();
        WriteData({{"item_9", "Z"}});  // what a second read would find
        int taken = 0;
        auto main = MakeMain([&] {
            ++taken;
            // A future gives up its result once and is invalid afterwards, so the window may call
            // this function a single time. The counter proves that it does.
            return read.get();
        });
        QCOMPARE(taken, 1);
        QCOMPARE(main->scheduler().reminders().size(), 3u);
        QCOMPARE(ListOf(*main).count(), 3);
        QCOMPARE(ListOf(*main).text(2, 0), QStringLiteral("C"));
    }

    void aDataFileUnreadableWhileStartingIsReported() {
        std::filesystem::create_directory(dataFile_);  // a folder where the file belongs
        const LoadedSettings unreadable = LoadSettings(dataFile_, clock_->now(), "");
        QVERIFY(!unreadable.ReadStatus);
        // The folder has to go before WriteData can create a file of that name. The failed result
        // is kept in `unreadable` and handed to the window later.
        std::filesystem::remove(dataFile_);
        WriteData(ThreeReminders());  // readable by now: the error must come from the start's read
        BoxSeen seen;
        AnswerBox(seen, QMessageBox::Ok);
        auto main = MakeMain([&] { return unreadable; });
        QTRY_COMPARE(seen.title, QStringLiteral("错误提示"));
        QVERIFY2(seen.text.contains(QString::fromStdString(dataFile_.string())),
                 qPrintable(seen.text));
        // The file now holds three readable reminders. An empty list shows that the window used
        // the settings it was given and did not read again.
        QCOMPARE(ListOf(*main).count(), 0);
    }

    void powerOffAndEyeRestChecksKeepTheTimerGoing() {
        WriteData({});
        auto main = MakeMain();
        QVERIFY(!main->isPowerOffScheduled());
        // The time of day alone, as a duration since midnight. 08:58 is two minutes before the
        // clock's present time, and the window must keep the value as it was given.
        main->schedulePowerOff(true, hours{8} + minutes{58});
        QVERIFY(main->isPowerOffScheduled());
        QCOMPARE(main->powerOffTime(), hours{8} + minutes{58});
        const LocalDateTime start = main->scheduler().lastEyeRestTime();
        // A copy: the changes take effect only through applyEyeRestSettings, which also gets the
        // present pictures so that they stay as they are.
        SysSettings eyeRest = main->scheduler().eyeRestSettings();
        eyeRest.IsUseScene = true;
        eyeRest.EyeSightTime = 1;
        main->scheduler().applyEyeRestSettings(eyeRest, main->scheduler().eyeRestPictures());
        // Just past the period set with EyeSightTime = 1, so the next tick has to start a rest and
        // record the clock's time as the last one.
        clock_->advance(seconds{61});
        main->scheduler().tick();
        QCOMPARE(main->scheduler().lastEyeRestTime(), clock_->now());
        QVERIFY(main->scheduler().lastEyeRestTime() != start);
        QTRY_VERIFY(main->openEyeRestScreen() == nullptr);  // its stay time is 0
        QVERIFY(main->scheduler().tickTimer()->isActive());
    }
};

// Provides main() with an application object and runs the slots above. The .moc file has to be
// included at the end because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
