// The calendar sync as the main window runs it: the start with the password store and
// its prompt, the triggers (local changes, the menu, a trigger during a sync), the
// status bar, the server's changes in the list and the alert, the idle timers, and an
// exit during a sync that does not wait for the server.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "WindowChecks.h"
#include "core/CalendarSync.h"
#include "core/IniDocument.h"
#include "mock/FakeAutostart.h"
#include "mock/FakeDesktop.h"
#include "mock/FakePasswordStore.h"
#include "mock/FakePowerOff.h"
#include "mock/FakeSound.h"
#include "mock/MemoryCalendarServer.h"
#include "ui/AlertWindow.h"
#include "ui/Controls.h"
#include "ui/MainWindow.h"
#include "ui/SettingsDialog.h"
#include "ui/SyncPasswordDialog.h"

using namespace quillot;
using namespace std::chrono_literals;
using quillot::testing::Child;
using quillot::testing::MemoryCalendarServer;

namespace {

// Runs the main window's calendar sync against an in-memory server and a fake password store.
// init() renews both and writes the ini file; makeMain() then gives the window an openCalendar
// function that logs the account in opened_ and returns a GatedServer over the shared server.
// syncs() is the length of that log, so a sync counts from the moment its connection opens, not
// when it ends. A held sync waits away from the test's thread, which is why opened_ is guarded by
// mutex_ and the Gate's fields are atomic.
constexpr char kServer[] = "http://127.0.0.1:5232/";
constexpr char kCalendar[] = "http://127.0.0.1:5232/lin/calendar/";
// The key a password is stored under: the user, "@", and the server exactly as in kServer, with
// its last slash. Tests that put a password in the store before the start depend on this match.
const QString kKey = QStringLiteral("lin@http://127.0.0.1:5232/");

// Holds a sync inside its first request while `hold` is set, until it is let go or
// asked to stop.
struct Gate {
    std::atomic<bool> hold = false;
    // Counts calls of changes() over all syncs of a test. A synced window has already made one, so
    // a held second sync shows as 2.
    std::atomic<int> entered = 0;
    // Counts the calls of changes() that ended because the sync was told to stop.
    std::atomic<int> stopped = 0;
};

// The shared in-memory server seen through one sync's connection, with the gate before
// its first request.
class GatedServer final : public CalendarServer {
public:
    // Server and gate are kept by reference and shared by the syncs of a test, so both must
    // outlive each connection; keepGoing belongs to this one sync.
    GatedServer(MemoryCalendarServer& server, Gate& gate, std::function<bool()> keepGoing)
        : server_(server), gate_(gate), keepGoing_(std::move(keepGoing)) {}

    RemoteError changes(const std::string& token, RemoteChanges& out) override {
        // Counted before the wait, so that a test can see the sync has arrived at the gate while
        // it is still held.
        ++gate_.entered;
        while (gate_.hold && keepGoing_()) std::this_thread::sleep_for(2ms);
        // The wait ends either because the gate opened or because the sync was told to stop.
        // Asking again tells the two apart, and a stopped sync never reaches the shared server.
        if (!keepGoing_()) {
            ++gate_.stopped;
            RemoteError stopped;
            stopped.kind = RemoteError::Kind::Stopped;
            return stopped;
        }
        return server_.changes(token, out);
    }
    RemoteError fetch(const std::vector<std::string>& hrefs,
                      std::vector<RemoteEvent>& out) override {
        return server_.fetch(hrefs, out);
    }
    RemoteError put(const std::string& href, const std::string& text, const std::string& ifMatch,
                    std::string& etag) override {
        return server_.put(href, text, ifMatch, etag);
    }
    RemoteError remove(const std::string& href, const std::string& ifMatch) override {
        return server_.remove(href, ifMatch);
    }
    std::string hrefFor(std::string_view uid) const override { return server_.hrefFor(uid); }

private:
    MemoryCalendarServer& server_;
    Gate& gate_;
    std::function<bool()> keepGoing_;
};

// Builds an iCalendar text with one event on 12 June 2030 at 10:00 local time, two days after the
// tests' clock, so it is not yet due. `extra` lands just before END:VEVENT and must be empty or
// whole lines that end in \r\n, such as "RRULE:FREQ=HOURLY\r\n".
std::string Event(const std::string& uid, const std::string& summary, const std::string& extra) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20300601T000000Z\r\nDTSTART:20300612T100000\r\nSUMMARY:" + summary +
           "\r\n" + extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

QStringList Topics(const MainWindow& main) {
    QStringList topics;
    for (const Reminder& reminder : main.scheduler().reminders())
        topics << ToQString(reminder.Topic);
    return topics;
}

// The visible message box whose text contains `part`, if any.
QMessageBox* BoxSaying(const QString& part) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        // Hidden boxes are passed over, since a closed one can still be among the top-level
        // widgets. Of several matches the first is returned.
        if (box != nullptr && box->isVisible() && box->text().contains(part)) return box;
    }
    return nullptr;
}

}  // namespace

class MainWindowSyncTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    // The objects held by unique_ptr are replaced in init() before each test. A test's window is a
    // local, so it is gone before the clock, store, server and gate it uses are.
    std::unique_ptr<FixedClock> clock_;
    FakeDesktop desktop_;
    FakePowerOff powerOff_;
    FakeAutostart autostart_;
    std::shared_ptr<FakeSoundLog> sound_ = std::make_shared<FakeSoundLog>();
    std::unique_ptr<FakePasswordStore> store_;
    std::unique_ptr<MemoryCalendarServer> server_;
    std::unique_ptr<Gate> gate_;
    std::mutex mutex_;
    // One entry for each sync opened, in order. A sync may add to it while a test reads, so
    // syncs() and lastAccount() take mutex_.
    std::vector<CalDavAccount> opened_;
    std::filesystem::path dataFile_;

    int syncs() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(opened_.size());
    }
    CalDavAccount lastAccount() {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock. back() needs an entry, so call this only after
        // syncs() has reached at least 1.
        return opened_.back();
    }

    // System.ini with the account set up and reminder item_1 "A", every day at 08:30.
    void writeData(bool withAccount = true) {
        // Truncating replaces the file that init() wrote, so a test may call writeData(false)
        // again before makeMain() to start without an account. The reminder's 08:30 lies before
        // the clock's 09:00, so the first tick finds it due.
        std::ofstream out(dataFile_, std::ios::binary | std::ios::trunc);
        out << "[SysSet]\nIsUseScene=0\nEyeSightTime=60\n";
        if (withAccount)
            out << "SyncServer=" << kServer << "\nSyncUser=lin\nSyncCalendar=" << kCalendar
                << "\nSyncCalendarName=calendar\n";
        out << "[item_1]\nTopic=A\nContent=a\nStartDate=2030-06-10\nStartTime=08:30\n"
               "LastTime=08:30\nEndDate=2030-12-31\nEndDateFlag=0\nReleaseDate=\n"
               "IsUseAlarmSound=1\nInterval=5\nIsOnlyThisDay=0\nIsEveryDay=1\nIsEveryWeek=0\n";
    }

    std::unique_ptr<MainWindow> makeMain() {
        MainWindowServices services{*clock_,
                                    desktop_,
                                    powerOff_,
                                    autostart_,
                                    FakeSoundPlayerFactory(sound_),
                                    [] { return true; }};
        // Answers any account with the same single calendar, which is why the settings window's
        // connection test ends with one entry in its list.
        services.sync.discover = [](const CalDavAccount&, const std::function<bool()>&) {
            CalendarDiscovery found;
            found.Calendars = {{kCalendar, "calendar"}};
            return found;
        };
        services.sync.openCalendar = [this](const CalDavAccount& account, const std::string&,
                                            const std::function<bool()>& keepGoing) {
            {
                // The inner block frees the lock before the connection is made; only the log needs
                // it.
                std::lock_guard lock(mutex_);
                opened_.push_back(account);
            }
            return std::make_unique<GatedServer>(*server_, *gate_, keepGoing);
        };
        // The window gets a bare pointer; store_ keeps ownership, so the tests can look into the
        // store afterwards.
        services.sync.passwordStore = store_.get();
        // The waits in the tests are chosen around this delay: steps of 100 ms stay within it,
        // waits of 500 and 700 ms outlast it.
        services.sync.settleDelay = 300ms;
        auto main = std::make_unique<MainWindow>(dataFile_, std::move(services));
        // The tests drive the ticks themselves.
        main->scheduler().tickTimer()->setInterval(60 * 60 * 1000);
        main->scheduler().tickTimer()->start();
        main->show();
        return main;
    }

    // A window that has finished its first sync.
    std::unique_ptr<MainWindow> makeSyncedMain() {
        // Must be in the store before the window is made, because the window reads the password as
        // it starts.
        store_->passwords.insert(kKey, QStringLiteral("pw"));
        auto main = makeMain();
        // syncs() reaches 1 when the connection opens, so isRunning() is needed too to know that
        // the sync is over. A timeout gives null, which callers check first; after success their
        // next sync is number 2.
        if (!QTest::qWaitFor([&] { return syncs() == 1 && !main->syncController().isRunning(); }))
            return nullptr;
        return main;
    }

private slots:
    void init() {
        QVERIFY(folder_.isValid());
        dataFile_ = std::filesystem::path(folder_.path().toStdString()) / "System.ini";
        clock_ = std::make_unique<FixedClock>(
            LocalDateTime{std::chrono::year{2030} / std::chrono::June / 10, 9h});
        store_ = std::make_unique<FakePasswordStore>();
        server_ = std::make_unique<MemoryCalendarServer>("/lin/calendar/");
        gate_ = std::make_unique<Gate>();
        opened_.clear();
        writeData();
    }

    void cleanup() {
        // Closes message boxes a test left open, so that BoxSaying() cannot find them in the next
        // test.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(window) != nullptr) window->close();
        }
    }

    void startReadsThePasswordFromTheStoreAndSyncs() {
        store_->passwords.insert(kKey, QStringLiteral("pw"));
        auto main = makeMain();
        QTRY_COMPARE(syncs(), 1);
        QCOMPARE(lastAccount().Password, std::string("pw"));
        QCOMPARE(lastAccount().User, std::string("lin"));
        QCOMPARE(store_->reads, 1);
        QVERIFY(main->openPasswordPrompt() == nullptr);
        // The time comes from the fixed clock, which init() sets to 09:00.
        QTRY_COMPARE(main->statusPanel(2)->text(), QStringLiteral("上次同步 09:00"));
    }

    // Each row gives the store's answer, carried as an int and cast back in the test, and whether
    // the typed password should end up in the store.
    void startWithoutAPasswordAsksForIt_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("none stored") << int(PasswordStore::Result::NotFound) << true;
        QTest::newRow("no secret store") << int(PasswordStore::Result::NoStore) << false;
    }
    void startWithoutAPasswordAsksForIt() {
        QFETCH(int, answer);
        QFETCH(bool, remembered);
        // The other row needs no setting: init() leaves the store empty.
        if (PasswordStore::Result(answer) == PasswordStore::Result::NoStore)
            store_->answer = PasswordStore::Result::NoStore;
        auto main = makeMain();
        QTRY_VERIFY(main->openPasswordPrompt() != nullptr);
        SyncPasswordDialog* prompt = main->openPasswordPrompt();
        QVERIFY(prompt->isVisible());
        // The program goes on meanwhile: no modal window, no sync without the password.
        QVERIFY(!prompt->isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(syncs(), 0);
        // The note is there exactly when the password cannot be kept: both sides are true for "no
        // secret store" and false for "none stored".
        QCOMPARE(prompt->findChild<QLabel*>(QStringLiteral("syncPasswordNote")) != nullptr,
                 !remembered);
        Child<QLineEdit>(*prompt, "syncPasswordEdit")->setText(QStringLiteral("typed-pw"));
        Child<QPushButton>(*prompt, "syncPasswordOk")->click();
        QTRY_COMPARE(syncs(), 1);
        QCOMPARE(lastAccount().Password, std::string("typed-pw"));
        QTRY_VERIFY(!main->syncController().isRunning());
        // Once the store has said NoStore on reading, the prompt does not even try to write.
        QCOMPARE(store_->writes, remembered ? 1 : 0);
        // value() gives an empty string for a missing key, so this also covers the row where
        // nothing may be stored.
        QCOMPARE(store_->passwords.value(kKey),
                 remembered ? QStringLiteral("typed-pw") : QString());
        // The password lasts the run: the next sync needs no prompt.
        main->syncNow();
        QTRY_COMPARE(syncs(), 2);
        QCOMPARE(lastAccount().Password, std::string("typed-pw"));
    }

    void noAccountNoSyncAndNoTimers() {
        writeData(false);
        auto main = makeMain();
        // Leaves time for anything the start might set off, as the checks below are for things
        // that must not happen.
        QTest::qWait(100);
        QCOMPARE(store_->reads, 0);
        QCOMPARE(syncs(), 0);
        QVERIFY(!main->syncController().intervalTimer()->isActive());
        QVERIFY(main->statusPanel(2)->text().isEmpty());
    }

    // Idle with sync on, the window runs two timers: the tick and the sync interval.
    void idleWithSyncOnRunsTheTickAndTheIntervalOnly() {
        auto main = makeSyncedMain();
        QVERIFY(main);
        QTest::qWait(50);
        std::set<QString> active;
        // Active timers are gathered by object name, so the expected size of 2 means two different
        // names: the tick timer's and syncIntervalTimer.
        for (const QTimer* timer : main->findChildren<QTimer*>()) {
            if (timer->isActive()) active.insert(timer->objectName());
        }
        QVERIFY(main->scheduler().tickTimer()->isActive());
        QCOMPARE(active.size(), std::size_t(2));
        QVERIFY(active.count(QStringLiteral("syncIntervalTimer")) == 1);
        // 900,000 ms, a sync every 15 minutes.
        QCOMPARE(main->syncController().intervalTimer()->interval(), 15 * 60 * 1000);
        QVERIFY(!main->syncController().intervalTimer()->isSingleShot());
    }

    void localChangesSettleIntoOneSync() {
        auto main = makeSyncedMain();
        QVERIFY(main);
        // Four changes 100 ms apart take about 400 ms, longer than the 300 ms delay counted from
        // the first one. That syncs() is still 1 afterwards shows that each change starts the
        // delay anew.
        for (int i = 0; i < 4; ++i) {
            main->syncController().localChange();
            QTest::qWait(100);
        }
        QCOMPARE(syncs(), 1);
        QTRY_COMPARE(syncs(), 2);
        // More than twice the settle delay, enough for a wrongly queued extra sync to show.
        QTest::qWait(700);
        QCOMPARE(syncs(), 2);
    }

    void deleteAllIsHeardByTheServer() {
        auto main = makeSyncedMain();
        QVERIFY(main);
        main->deleteAllReminders();
        // Deleting goes through the settle delay like other local changes and does not sync at
        // once.
        QVERIFY(main->syncController().settleTimer()->isActive());
        QTRY_COMPARE(syncs(), 2);
    }

    void menuAndTrayCommandsSyncNow() {
        auto main = makeSyncedMain();
        QVERIFY(main);
        auto* menu = Child<QMenu>(*main, "toolsMenu");
        QAction* action = Child<QAction>(*main, "syncNowAction");
        QVERIFY(menu->actions().contains(action));
        QCOMPARE(action->text(), QStringLiteral("立即同步"));
        action->trigger();
        QTRY_COMPARE(syncs(), 2);
        // Waits for the end, so that the tray command starts its own sync and is not merely noted
        // during this one.
        QTRY_VERIFY(!main->syncController().isRunning());
        QAction* tray = Child<QAction>(*main, "traySyncAction");
        QVERIFY(Child<QMenu>(*main, "trayMenu")->actions().contains(tray));
        tray->trigger();
        QTRY_COMPARE(syncs(), 3);
    }

    void triggersDuringASyncRunExactlyOneMore() {
        auto main = makeSyncedMain();
        QVERIFY(main);
        // Closed before the trigger, or the sync could pass the gate before the test looks.
        gate_->hold = true;
        main->syncNow();
        QTRY_COMPARE(gate_->entered.load(), 2);
        QCOMPARE(main->statusPanel(2)->text(), QStringLiteral("正在同步…"));
        main->syncNow();
        main->syncController().localChange();
        QTest::qWait(500);  // the settle delay passes during the sync
        main->syncNow();
        // Two syncNow() calls and one settled local change came during the held sync, and none of
        // them opened a connection. Together they lead to a single sync, the third, once the gate
        // opens.
        QCOMPARE(syncs(), 2);
        gate_->hold = false;
        QTRY_COMPARE(syncs(), 3);
        QTRY_VERIFY(!main->syncController().isRunning());
        QTest::qWait(700);
        QCOMPARE(syncs(), 3);
    }

    void statusBarSaysWhatWentWrong() {
        auto main = makeSyncedMain();
        QVERIFY(main);
        // The first sync has already made requests, so the counts start afresh before request 1 is
        // picked to fail.
        server_->resetCounts();
        server_->failRequest(1, RemoteError::Kind::Auth);
        main->syncNow();
        RemoteError auth;
        auth.kind = RemoteError::Kind::Auth;
        const QString text = QStringLiteral("同步失败：") + ToQString(DescribeRemoteError(auth));
        QTRY_COMPARE(main->statusPanel(2)->toolTip(), text);
        // The panel may show the message cut short with a mark at its end, while the tooltip has
        // it whole. Without its last character the shown text must be the start of the full
        // message.
        QVERIFY(text.startsWith(main->statusPanel(2)->text().chopped(1)));
        // The next sync that works says so.
        clock_->advance(5min);
        main->syncNow();
        QTRY_COMPARE(main->statusPanel(2)->text(), QStringLiteral("上次同步 09:05"));
    }

    void statusPanelsHoldTheirTexts() {
        auto main = makeSyncedMain();
        QVERIFY(main);
        main->setPowerOffStatusText(QStringLiteral("当前设定 22:30自动关机"));
        // Panel 1 holds the power-off text set above and panel 2 the result of the first sync.
        for (int panel : {1, 2}) {
            const QString fault = quillot::testing::TextFault(main->statusPanel(panel));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    void serverChangesReachTheListAndTheAlert() {
        auto main = makeSyncedMain();
        QVERIFY(main);
        // The first sync sent A.
        const auto events = server_->events();
        QCOMPARE(events.size(), std::size_t(1));
        // The server started empty, so its only event is A. The address is kept now because the
        // map holds a second event later on.
        const std::string hrefOfA = events.begin()->first;

        server_->write("/lin/calendar/phone-1.ics", Event("phone-1", "牙医", ""));
        main->syncNow();
        QTRY_VERIFY(Topics(*main).contains(QStringLiteral("牙医")));
        QTRY_VERIFY(!main->syncController().isRunning());

        // A is due at 08:30: its alert is open when another client deletes it.
        main->scheduler().tick();
        QTRY_VERIFY(main->openAlert() != nullptr);
        QCOMPARE(main->openAlert()->reminderId(), QStringLiteral("item_1"));
        // Deleted on the server alone: the next sync has to remove the reminder, close its open
        // alert, clear the scheduler's alert state and drop the section from the file.
        server_->erase(hrefOfA);
        main->syncNow();
        QTRY_VERIFY(!Topics(*main).contains(QStringLiteral("A")));
        QTRY_VERIFY(main->openAlert() == nullptr);
        QCOMPARE(Topics(*main), QStringList{QStringLiteral("牙医")});
        QVERIFY(!main->scheduler().isAlertOpen());
        QVERIFY(IniDocument::load(dataFile_).hasSection("item_1") == false);
    }

    void eventsThatCannotBeRemindersAreListedOnce() {
        auto main = makeSyncedMain();
        QVERIFY(main);
        // An hourly repetition is one that cannot become a reminder.
        server_->write("/lin/calendar/hourly.ics",
                       Event("hourly", "每小时喝水", "RRULE:FREQ=HOURLY\r\n"));
        main->syncNow();
        QDialog* notes = nullptr;
        // The assignment is repeated on each try, so `notes` holds the dialog as soon as it
        // exists.
        QTRY_VERIFY((notes = main->findChild<QDialog*>(QStringLiteral("syncNotes"))) != nullptr);
        QVERIFY(notes->isVisible());
        QVERIFY(!notes->isModal());
        QVERIFY(Child<QPlainTextEdit>(*notes, "refusedEvents")
                    ->toPlainText()
                    .contains(QStringLiteral("每小时喝水")));
        notes->close();
        // Closing must also destroy the dialog. Otherwise findChild() would still find the old one
        // after the next sync, and the last check could not tell it from a new one.
        QTRY_VERIFY(main->findChild<QDialog*>(QStringLiteral("syncNotes")) == nullptr);
        main->syncNow();
        QTRY_COMPARE(syncs(), 3);
        QTRY_VERIFY(!main->syncController().isRunning());
        QTest::qWait(50);
        QVERIFY(main->findChild<QDialog*>(QStringLiteral("syncNotes")) == nullptr);
    }

    void settingsWithoutASecretStoreKeepThePasswordForTheRun() {
        // Without an account the start reads no password and opens no prompt, so the settings
        // window is the only source of the password.
        writeData(false);
        store_->answer = PasswordStore::Result::NoStore;
        auto main = makeMain();
        main->openSettings();
        auto* settings = main->findChild<SettingsDialog*>();
        QVERIFY(settings != nullptr);
        Child<QLineEdit>(*settings, "syncServerEdit")->setText(QString::fromLatin1(kServer));
        Child<QLineEdit>(*settings, "syncUserEdit")->setText(QStringLiteral("lin"));
        Child<QLineEdit>(*settings, "syncPasswordEdit")->setText(QStringLiteral("only-this-run"));
        // Runs the discover function from makeMain(), which fills the list with its one calendar.
        Child<QPushButton>(*settings, "testConnectionButton")->click();
        QTRY_COMPARE(Child<QComboBox>(*settings, "syncCalendarCombo")->count(), 1);
        // "设置成功!" runs its own loop: answered from a timer.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (QMessageBox* box = BoxSaying(QStringLiteral("设置成功!")))
                box->button(QMessageBox::Ok)->click();
        });
        answer.start(10);
        // Does not return until the timer above has answered the box, so the timer can be stopped
        // right after.
        Child<QPushButton>(*settings, "okButton")->click();
        answer.stop();
        QTRY_VERIFY(BoxSaying(QStringLiteral("没有可用的密钥环")) != nullptr);
        // The fake counts the attempt although it keeps nothing. Unlike the prompt, the settings
        // window tries to write first and learns from the answer that there is no store.
        QCOMPARE(store_->writes, 1);
        QVERIFY(store_->passwords.isEmpty());
        QTRY_COMPARE(syncs(), 1);
        QCOMPARE(lastAccount().Password, std::string("only-this-run"));
        QCOMPARE(main->syncPassword(), QStringLiteral("only-this-run"));
        // Reads the raw bytes, so that the password would be found anywhere in the file, under
        // whatever key.
        const std::string bytes = [&] {
            std::ifstream in(dataFile_, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        QVERIFY(bytes.find("only-this-run") == std::string::npos);
        // The account itself is saved; only the password is left out, held by the window for this
        // run.
        QVERIFY(ReadSyncSettings(IniDocument::load(dataFile_)).isSetUp());
    }

    void exitDuringASyncDoesNotWaitForTheServer() {
        auto main = makeSyncedMain();
        QVERIFY(main);
        gate_->hold = true;
        main->syncNow();
        // Exit has to begin while the sync is inside its request, so the test waits until the
        // second call of changes() has begun.
        QTRY_COMPARE(gate_->entered.load(), 2);
        QElapsedTimer elapsed;
        elapsed.start();
        main->close();
        // The gate stays closed, so the request can end only by being told to stop. The count of 1
        // checked next means this has happened by the time the window is destroyed.
        main.reset();
        // Only a hang is caught: the server holds the request until it is told to stop.
        QVERIFY(elapsed.elapsed() < 10000);
        QCOMPARE(gate_->stopped.load(), 1);
        // Closing starts no further sync.
        QCOMPARE(syncs(), 2);
    }
};

QTEST_MAIN(MainWindowSyncTest)
#include "MainWindowSyncTest.moc"
