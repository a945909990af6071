// The main window's export and import commands: the file dialogs are replaced, the
// files and the core's libical parser are real.

#include <libical/ical.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "mock/FakeAutostart.h"
#include "mock/FakeDesktop.h"
#include "mock/FakePowerOff.h"
#include "mock/FakeSound.h"
#include "ui/MainWindow.h"

using namespace quillot;
using namespace std::chrono;

namespace {

// Binary mode keeps the bytes as they are, line ends included, so two reads can be compared
// exactly. A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// return. Earlier content is replaced.
void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Gives one section of the data file, a daily reminder at 10:00. Sections differ only in id and
// topic, so the tests tell reminders apart by topic.
std::string ReminderSection(const std::string& id, const std::string& topic) {
    return "[" + id + "]\nTopic=" + topic + "\nContent=内容\nStartDate=2030-06-10\n" +
           "StartTime=10:00\nLastTime=10:00\nEndDate=2030-12-31\nEndDateFlag=0\nReleaseDate=\n" +
           "IsUseAlarmSound=1\nInterval=5\nIsOnlyThisDay=0\nIsEveryDay=1\nIsEveryWeek=0\n";
}

// One event a reminder carries (weekly on Monday) and one it cannot (every other day).
constexpr const char* kCalendar =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:weekly-1@example.com\r\nDTSTAMP:20300101T000000Z\r\n"
    "DTSTART:20300617T100000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\nSUMMARY:周会\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:other-day@example.com\r\nDTSTAMP:20300101T000000Z\r\n"
    "DTSTART:20300617T070000\r\nRRULE:FREQ=DAILY;INTERVAL=2\r\nSUMMARY:隔天跑步\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

}  // namespace

// Each test writes the data file, and for an import the calendar too, then opens a real main
// window on it and triggers a command. The outcome is read from the dialogs, the reminder list and
// the bytes on disk.
class MainWindowCalendarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder_;
    std::filesystem::path dataFile_;
    // The answer to both file questions: an export writes here and an import reads from here.
    std::filesystem::path calendarFile_;
    // Monday 2030-06-10, 09:00.
    FixedClock clock_{{year{2030} / June / 10d, hours{9}}};
    // The fakes are members and the windows are local to the tests, so the fakes outlive each
    // window that is given them.
    FakeDesktop desktop_;
    FakePowerOff powerOff_;
    FakeAutostart autostart_;
    std::vector<CalendarFileRole> asked_;

    // The data file has to be written before this is called, as the window is opened on it here.
    // The fixed clock and the named time zone keep results independent of the machine.
    std::unique_ptr<MainWindow> MakeMain() {
        MainWindowServices services{clock_,
                                    desktop_,
                                    powerOff_,
                                    autostart_,
                                    FakeSoundPlayerFactory(std::make_shared<FakeSoundLog>()),
                                    [] { return false; }};
        services.timeZone = "Asia/Shanghai";
        // Stands in for the file dialog. It notes which role was asked for and answers at once, so
        // triggering a command goes straight on to the work on the file.
        services.chooseCalendarFile = [this](QWidget*, CalendarFileRole role,
                                             std::function<void(const QString&)> chosen) {
            asked_.push_back(role);
            chosen(QString::fromStdString(calendarFile_.string()));
        };
        auto window = std::make_unique<MainWindow>(dataFile_, std::move(services));
        // Stopped before the window shows, so that the scheduler plays no part in what the tests
        // see.
        window->scheduler().stop();
        window->show();
        return window;
    }

    static QAction* Command(MainWindow& window, const char* name) {
        return window.findChild<QAction*>(QLatin1String(name));
    }

    // Reads the first column through the list's own model, in row order. This is what the user
    // sees, not what the data file holds.
    static QStringList Topics(MainWindow& window) {
        QStringList topics;
        const QAbstractItemModel* model =
            window.findChild<QTreeView*>(QStringLiteral("reminderList"))->model();
        for (int row = 0; row < model->rowCount(); ++row)
            topics << model->index(row, 0).data().toString();
        return topics;
    }

private slots:
    // A new folder for each test; assigning it destroys the previous one with its files, so
    // nothing written by one test reaches the next.
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        const std::filesystem::path folder(folder_->path().toStdString());
        dataFile_ = folder / "System.ini";
        calendarFile_ = folder / "日历.ics";
        asked_.clear();
    }

    void exportWritesEveryReminderAsAnEventLibicalReads() {
        // The first topic holds a semicolon, which iCalendar text has to escape. It comes back
        // whole only if the export escapes it the way libical expects.
        WriteBytes(dataFile_, "[SysSet]\nIsUseScene=0\n" +
                                  ReminderSection("item_1", "晨会; 带电脑") +
                                  ReminderSection("item_2", "交房租"));
        auto window = MakeMain();
        QAction* exportAction = Command(*window, "exportAction");
        QVERIFY(exportAction != nullptr);
        QCOMPARE(exportAction->text(), QStringLiteral("导出日历…"));
        exportAction->trigger();
        QCOMPARE(asked_, std::vector<CalendarFileRole>{CalendarFileRole::Export});

        // Read without a wait, so the export has to be finished when trigger() returns.
        const std::string text = ReadBytes(calendarFile_);
        icalcomponent* calendar = icalparser_parse_string(text.c_str());
        QVERIFY(calendar != nullptr);
        // A set, because the order of the events in the file does not matter here.
        std::set<std::string> summaries;
        for (icalcomponent* event =
                 icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
             event != nullptr;
             event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
            summaries.insert(icalcomponent_get_summary(event));
        // The summaries were copied into std::string by now; the pointers libical gave belong to
        // the calendar and end with it.
        icalcomponent_free(calendar);
        QCOMPARE(summaries, (std::set<std::string>{"晨会; 带电脑", "交房租"}));

        // The result is said in a box that runs no event loop of its own.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        QVERIFY(box->text().contains(QString::fromStdString(calendarFile_.string())));
        // As plain text, a path with characters such as < or & is shown as it is and not read as
        // markup.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        box->accept();
    }

    void importAddsRemindersListsTheRefusedAndUpdatesByUidTheSecondTime() {
        WriteBytes(dataFile_, "[SysSet]\nIsUseScene=0\n" + ReminderSection("item_1", "交房租"));
        WriteBytes(calendarFile_, kCalendar);
        auto window = MakeMain();
        QAction* importAction = Command(*window, "importAction");
        QVERIFY(importAction != nullptr);
        QCOMPARE(importAction->text(), QStringLiteral("导入日历…"));

        struct Round {
            QString counts;
        };
        // The same file is imported twice. The first time the weekly event is new, the second time
        // its UID is known and it is updated; the event for every other day is refused both times.
        const Round rounds[] = {
            {QStringLiteral("新增 1 条，更新 0 条，未导入 1 条")},
            {QStringLiteral("新增 0 条，更新 1 条，未导入 1 条")},
        };
        for (const Round& round : rounds) {
            importAction->trigger();
            QDialog* result = nullptr;
            // The import finishes after trigger() has returned, so the result dialog is waited
            // for. The assignment inside the macro repeats the search on each try.
            QTRY_VERIFY((result = window->findChild<QDialog*>(QStringLiteral("importResult"))) !=
                        nullptr);
            QCOMPARE(result->findChild<QLabel*>(QStringLiteral("importCounts"))->text(),
                     round.counts);
            auto* refused = result->findChild<QPlainTextEdit*>(QStringLiteral("refusedEvents"));
            QVERIFY(refused != nullptr);
            // One line for each refused event. An empty text also counts as one block, so the
            // check of its beginning is needed as well.
            QCOMPARE(refused->blockCount(), 1);
            QVERIFY(refused->toPlainText().startsWith(QStringLiteral("「隔天跑步」：")));
            result->accept();
            // The old dialog has to be gone before the next round, or the search by name would
            // find it again with the first counts.
            QTRY_VERIFY(window->findChild<QDialog*>(QStringLiteral("importResult")) == nullptr);

            QStringList topics = Topics(*window);
            topics.sort();
            // Still two topics after the second round: the update changed the imported reminder
            // and added no copy of it.
            QCOMPARE(topics, (QStringList{QStringLiteral("交房租"), QStringLiteral("周会")}));
        }
        // The UID has to be saved with the reminder, as the second import finds it by that. The
        // refused event must leave no trace in the file.
        const std::string data = ReadBytes(dataFile_);
        QVERIFY(data.find("weekly-1@example.com") != std::string::npos);
        QVERIFY(data.find("隔天跑步") == std::string::npos);
    }

    void cancelledImportWritesNothing() {
        std::string before = "[SysSet]\nIsUseScene=0\n" + ReminderSection("item_1", "交房租");
        WriteBytes(dataFile_, before);
        WriteBytes(calendarFile_, kCalendar);
        auto window = MakeMain();
        // As the window left it after its start.
        before = ReadBytes(dataFile_);
        Command(*window, "importAction")->trigger();
        // Looked up directly after the trigger. Nothing between here and the click runs the event
        // loop, so the cancel arrives while the import is still under way.
        auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("importProgress"));
        QVERIFY(progress != nullptr);
        QVERIFY(progress->isVisible());
        // The user's cancel: its button (QProgressDialog::cancel() alone tells no one).
        auto* cancelButton = progress->findChild<QPushButton*>();
        QVERIFY(cancelButton != nullptr);
        QCOMPARE(cancelButton->text(), QStringLiteral("取消"));
        cancelButton->click();
        // The cancel takes effect later, so the progress window's end is awaited before the file
        // and the list are compared.
        QTRY_VERIFY(window->findChild<QProgressDialog*>(QStringLiteral("importProgress")) ==
                    nullptr);
        QCOMPARE(ReadBytes(dataFile_), before);
        QCOMPARE(Topics(*window), QStringList{QStringLiteral("交房租")});
        QVERIFY(window->findChild<QDialog*>(QStringLiteral("importResult")) == nullptr);
    }

    void importOfABrokenFileSaysSoAndWritesNothing() {
        const std::string before = "[SysSet]\nIsUseScene=0\n" + ReminderSection("item_1", "交房租");
        WriteBytes(dataFile_, before);
        // The text breaks off inside the event with no END lines, so the file exists and can be
        // read but is not a complete calendar.
        WriteBytes(calendarFile_, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:半截");
        auto window = MakeMain();
        Command(*window, "importAction")->trigger();
        QMessageBox* box = nullptr;
        // The cast gives null for no modal window and for one of another kind, such as a progress
        // dialog, so the wait goes on until a message box is up.
        QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) !=
                    nullptr);
        QCOMPARE(box->windowTitle(), QStringLiteral("错误提示"));
        QVERIFY(box->text().contains(QStringLiteral("无法导入")));
        box->accept();
        // Compared with the bytes the test wrote itself, so neither opening the window nor the
        // failed import may have changed the file.
        QCOMPARE(ReadBytes(dataFile_), before);
    }
};

QTEST_MAIN(MainWindowCalendarTest)
#include "MainWindowCalendarTest.moc"
