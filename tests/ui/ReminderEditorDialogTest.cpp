// The reminder editor driven through its controls, with its message boxes answered.

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "WindowChecks.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/ReminderTable.h"
#include "ui/MessageBox.h"
#include "ui/ReminderEditorDialog.h"

using namespace quillot;
using quillot::testing::Child;

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// A Tuesday far from any real test run, so nothing can pass by reading the real clock.
constexpr year_month_day kToday{year{2031}, March, day{4}};
// The same day as kToday in Qt's own type, for the date widgets. The editor gets its clock from
// kToday and the expectations are worked out from this one, so the two must change together.
const QDate kTodayDate(2031, 3, 4);

// A message box as it stood before it was answered. The three values are copied out while the box
// is open, so they can be compared after the click has closed it.
struct BoxSeen {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon;
};

// Presses `button` and answers every message box it opens with its first button,
// returning what the boxes said.
QList<BoxSeen> PressAndAnswer(QAbstractButton* button) {
    // A modal box keeps click() from returning until it is closed, so the answer has to come from
    // a timer that is already running and fires inside the box's own event loop. The list is
    // declared before the timer because the timer's lambda holds a reference to it.
    QList<BoxSeen> seen;
    QTimer answerer;
    answerer.setInterval(5);
    QObject::connect(&answerer, &QTimer::timeout, [&seen] {
        // With no modal window open, or with a modal window that is not a QMessageBox, the cast
        // gives null and this tick does nothing. The next tick looks again, so a box that opens
        // late or follows another is still found.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        // Recorded before the click, since the click ends the box. One entry is added for each box
        // answered, so the size of the list is the number of boxes that appeared, and an empty
        // list means the button opened none.
        seen.append({box->windowTitle(), box->text(), box->icon()});
        box->buttons().first()->click();
    });
    answerer.start();
    button->click();
    answerer.stop();
    return seen;
}

// Binary mode keeps line ends as they are, so two calls can be compared to show that a file did
// not change by a single byte. A file that cannot be opened gives an empty string, the same as an
// empty file.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces whatever the file held. The stream closes when the function returns, so the bytes can
// be read back or parsed straight away.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A reminder the editor accepts as it is: it starts on the fixed clock's own day, so the check for
// a past start date lets it through. LastInterval and LastTime equal the interval and the start
// time, which means nothing is pending; tests that need a pending state change them afterwards.
quillot::Reminder MakeReminder(const std::string& id, const std::string& topic) {
    quillot::Reminder reminder;
    reminder.Id = id;
    reminder.Topic = topic;
    reminder.StartDate = "2031-03-04";
    reminder.StartTime = "10:00";
    reminder.EndDate = "2031-03-04";
    reminder.Interval = 10;
    reminder.LastInterval = 10;
    reminder.LastTime = 10h;
    reminder.IsOnlyThisDay = true;
    reminder.IsUseAlarmSound = true;
    return reminder;
}

// This and the accessors below reach a control through its widget type and a name string, so the
// tests work on the window as a user would and not on the dialog's members. The strings have to
// agree with the names the dialog gives its controls.
QLineEdit* TopicEdit(const QWidget& w) {
    return Child<QLineEdit>(w, "topicEdit");
}

QPlainTextEdit* DescriptionEdit(const QWidget& w) {
    return Child<QPlainTextEdit>(w, "descriptionEdit");
}

QDateEdit* StartDateEdit(const QWidget& w) {
    return Child<QDateEdit>(w, "startDateEdit");
}

QLineEdit* StartTimeEdit(const QWidget& w) {
    return Child<QLineEdit>(w, "startTimeEdit");
}

QSpinBox* IntervalSpin(const QWidget& w) {
    return Child<QSpinBox>(w, "intervalSpin");
}

QCheckBox* AlarmSoundCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "alarmSoundCheck");
}

QCheckBox* OnlyThisDayCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "onlyThisDayCheck");
}

QCheckBox* EveryDayCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "everyDayCheck");
}

QCheckBox* EveryWeekCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "everyWeekCheck");
}

// The accessors for the calendar kinds are also stored as plain function pointers in a case table
// further down, so their signature has to stay the same as that of the others.
QCheckBox* EveryMonthCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "everyMonthCheck");
}

QCheckBox* EveryYearCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "everyYearCheck");
}

QCheckBox* EveryLunarYearCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "everyLunarYearCheck");
}

QLabel* LunarDateLabel(const QWidget& w) {
    return Child<QLabel>(w, "lunarDateLabel");
}

QCheckBox* MondayCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "mondayCheck");
}

QCheckBox* TuesdayCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "tuesdayCheck");
}

QCheckBox* WednesdayCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "wednesdayCheck");
}

QCheckBox* ThursdayCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "thursdayCheck");
}

QCheckBox* FridayCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "fridayCheck");
}

QCheckBox* SaturdayCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "saturdayCheck");
}

QCheckBox* SundayCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "sundayCheck");
}

QCheckBox* EndDateCheck(const QWidget& w) {
    return Child<QCheckBox>(w, "endDateCheck");
}

QDateEdit* EndDateEdit(const QWidget& w) {
    return Child<QDateEdit>(w, "endDateEdit");
}

QPushButton* OkButton(const QWidget& w) {
    return Child<QPushButton>(w, "okButton");
}

QPushButton* CancelButton(const QWidget& w) {
    return Child<QPushButton>(w, "cancelButton");
}

// The file's text for the given reminders, written as the program writes it.
void WriteRemindersToFile(const std::filesystem::path& path, const quillot::ReminderTable& table) {
    quillot::IniDocument document;
    // The sections come out in table order, and all of them go into one document that is saved
    // once. The result depends on the table alone, not on what the file held before.
    for (const auto& reminder : table) quillot::WriteReminderSection(document, reminder);
    // QVERIFY returns from this helper and not from the test that called it: a failed save marks
    // the test as failed, but the caller runs on.
    QVERIFY(document.save(path).ok);
}

}  // namespace

// Each test opens a real editor on a data file in a temporary folder, a reminder table and a fixed
// clock, works its controls, presses a button while a timer answers the message boxes, and then
// compares the boxes, the window, the table and the file. The editor saves into the same table_
// the test looks at, so the table has to be filled before editReminder is called and outlive the
// editor. QtTest runs init and cleanup around each test; tests that loop over cases call init
// themselves to start each case afresh.
class ReminderEditorDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithTheStartValues();
    // QtTest pairs this slot with the one of the same name without the suffix and runs that test
    // once for every row added here.
    void layoutKeepsEveryControlWholeAndApart_data();
    void layoutKeepsEveryControlWholeAndApart();
    void longTopicShowsItsBeginning();
    void tabLeavesTheDescription();
    void datePickersSpeakTheDefaultLocale();
    void editingAReminderShowsEveryField();
    void checksRunInOrderAndStopAtTheFirstFailure();
    void acceptsInputAtTheLimits();
    void timeFieldGivesABlankForAnEmptyHourDigit();
    void timeFieldKeepsWhatTheUserTyped();
    void checkingARepeatBoxClearsTheOtherTwo();
    void savingWithNoRepeatBoxChecksOnlyThisDay();
    void lunarKindShowsTheLunarDateOfTheStartDate();
    void calendarKindsAreSavedAndShownAgain();
    void savesTrimmedTextsAndEveryField();
    void newReminderGetsTheNextSectionNumberOfTheFile();
    void modifyKeepsSectionAndPlaceAndClearsPendingState();
    void modifyRefusesAStartDateInThePast();
    void cancelAndCloseWriteNothing();
    void failedWriteIsReportedAndChangesNothing();
    void editedReminderIsFoundByItsIdAfterOthersLeftTheTable();
    void editedReminderReleasedMeanwhileAsksToAddItAgain();

private:
    std::unique_ptr<ReminderEditorDialog> OpenEditor();

    // Held by pointer so that init can swap in a new folder between cases. Destroying the object
    // removes the folder with everything in it.
    std::unique_ptr<QTemporaryDir> folder_;
    // A path inside folder_. Setting it creates nothing; the file exists once a test or a save
    // writes it. The test for failed writes points it elsewhere for a while, which works because
    // OpenEditor reads it at each call.
    std::filesystem::path dataFile_;
    quillot::ReminderTable table_;
    // Stands still at 10:00 on kToday, so "today", "yesterday" and the date limits mean the same
    // on every run.
    quillot::FixedClock clock_{quillot::LocalDateTime{kToday, 10h}};
};

void ReminderEditorDialogTest::init() {
    // The new folder is made before the old one is released, so a repeated call from a loop ends
    // with an empty folder under a new path. Any editor from the previous case should be gone by
    // then, as it was given the old path.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    // No file is made here. Several tests count on that: after a refused save they check that the
    // path still does not exist.
    dataFile_ = std::filesystem::path(folder_->path().toStdString()) / "System.ini";
    table_.clear();
}

void ReminderEditorDialogTest::cleanup() {
    folder_.reset();
}

std::unique_ptr<ReminderEditorDialog> ReminderEditorDialogTest::OpenEditor() {
    auto editor = std::make_unique<ReminderEditorDialog>(dataFile_, table_, clock_);
    // show() returns at once where exec() would block, so the test can go on filling in controls
    // and pressing buttons while the window is open.
    editor->show();
    return editor;
}

void ReminderEditorDialogTest::startsWithTheStartValues() {
    auto editor = OpenEditor();
    QCOMPARE(editor->size(), QSize(379, 351));
    QVERIFY(!(editor->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(editor->windowFlags() & Qt::WindowSystemMenuHint);
    QCOMPARE(StartDateEdit(*editor)->date(), kTodayDate);
    QCOMPARE(EndDateEdit(*editor)->date(), kTodayDate);
    QVERIFY(StartDateEdit(*editor)->calendarPopup());
    // The field's display and the editor's own reading of the time are checked apart, because they
    // differ as soon as a position is blank: the display then has an underscore where
    // startTimeText has a space.
    QCOMPARE(StartTimeEdit(*editor)->displayText(), QStringLiteral("00:00"));
    QCOMPARE(editor->startTimeText(), QStringLiteral("00:00"));
    QCOMPARE(IntervalSpin(*editor)->value(), 5);
    QCOMPARE(IntervalSpin(*editor)->minimum(), 1);
    QCOMPARE(IntervalSpin(*editor)->maximum(), 2000);
    QVERIFY(AlarmSoundCheck(*editor)->isChecked());
    QVERIFY(OnlyThisDayCheck(*editor)->isChecked());
    for (QCheckBox* box : {EveryDayCheck(*editor), EveryWeekCheck(*editor), MondayCheck(*editor),
                           TuesdayCheck(*editor), WednesdayCheck(*editor), ThursdayCheck(*editor),
                           FridayCheck(*editor), SaturdayCheck(*editor), SundayCheck(*editor),
                           EndDateCheck(*editor)}) {
        QVERIFY2(!box->isChecked(), qPrintable(box->text()));
    }
    QVERIFY(TopicEdit(*editor)->text().isEmpty());
    QVERIFY(DescriptionEdit(*editor)->toPlainText().isEmpty());
    QCOMPARE(OkButton(*editor)->text(), QStringLiteral("确定"));
    QCOMPARE(CancelButton(*editor)->text(), QStringLiteral("取消"));
    // The id is empty as long as editReminder has not been called, and saving in that state adds a
    // reminder instead of changing one.
    QCOMPARE(editor->reminderId(), QString());
}

void ReminderEditorDialogTest::layoutKeepsEveryControlWholeAndApart_data() {
    quillot::testing::AddFontRows();
}

void ReminderEditorDialogTest::layoutKeepsEveryControlWholeAndApart() {
    QFETCH(int, points);
    // Made before the editor, so the window is built and laid out under this font size. As the
    // earlier local it is also destroyed after the editor.
    const quillot::testing::ApplicationFontSize font(points);
    auto editor = OpenEditor();
    // A leap month: one of the longest lunar dates the label beside the start date shows.
    StartDateEdit(*editor)->setDate(QDate(2033, 12, 22));
    // The label stays empty unless this box is checked, so without this line the long lunar text
    // would take no part in the layout being measured.
    EveryLunarYearCheck(*editor)->setChecked(true);
    const QStringList faults = quillot::testing::LayoutFaults(*editor);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void ReminderEditorDialogTest::longTopicShowsItsBeginning() {
    quillot::Reminder reminder = MakeReminder("item_1", "");
    reminder.Topic = "一个很长很长的主题，开头在这里，后面还有许多字，用来检查截断与换行的显示效果";
    auto editor = OpenEditor();
    // The table is empty here, so the index 0 points at nothing. That does no harm because this
    // test only shows the reminder and does not save it.
    editor->editReminder(reminder, 0);
    QLineEdit* topic = TopicEdit(*editor);
    // Makes sure the case is a real one: the text must be wider than the field, or its beginning
    // would be visible wherever the cursor stood.
    QVERIFY(topic->fontMetrics().horizontalAdvance(topic->text()) > topic->width());
    QVERIFY(quillot::testing::ShowsItsBeginning(topic));
}

void ReminderEditorDialogTest::tabLeavesTheDescription() {
    auto editor = OpenEditor();
    // Key focus goes to the active window only, so the test waits for activation before it sets
    // the focus, and then polls until the focus has arrived.
    QVERIFY(QTest::qWaitForWindowActive(editor.get()));
    DescriptionEdit(*editor)->setFocus();
    QTRY_VERIFY(DescriptionEdit(*editor)->hasFocus());
    QTest::keyClicks(DescriptionEdit(*editor), "a");
    // A QPlainTextEdit takes Tab as a character unless told otherwise. The text must still be just
    // "a" and the focus must have moved on, so both halves of the behaviour are checked.
    QTest::keyClick(DescriptionEdit(*editor), Qt::Key_Tab);
    QCOMPARE(DescriptionEdit(*editor)->toPlainText(), QStringLiteral("a"));
    QVERIFY(!DescriptionEdit(*editor)->hasFocus());
}

void ReminderEditorDialogTest::datePickersSpeakTheDefaultLocale() {
    // The program speaks Chinese whatever the desktop's language.
    const QLocale before;
    // The default is first set to English and then to Chinese, so the editor opens right after a
    // change of default, whatever locale the test process started with.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto editor = OpenEditor();
    for (QDateEdit* picker : {StartDateEdit(*editor), EndDateEdit(*editor)}) {
        QCOMPARE(picker->locale(), QLocale(QLocale::Chinese, QLocale::China));
        QVERIFY(picker->calendarWidget() != nullptr);
        QCOMPARE(picker->calendarWidget()->locale(), QLocale(QLocale::Chinese, QLocale::China));
        QCOMPARE(picker->calendarWidget()->firstDayOfWeek(), Qt::Sunday);
    }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(before);
}

void ReminderEditorDialogTest::editingAReminderShowsEveryField() {
    quillot::Reminder reminder = MakeReminder("item_6", "周报");
    reminder.Content = "第一行\n第二行";
    reminder.StartDate = "2031-04-01";
    // A one-digit hour is stored with a blank in front, which keeps the text five characters long.
    // The editor has to give the same text back, blank included.
    reminder.StartTime = " 8:05";
    reminder.EndDate = "2031-06-30";
    reminder.EndDateFlag = true;
    reminder.IsUseAlarmSound = false;
    reminder.Interval = 45;
    // MakeReminder sets the flag for a single day, so it is cleared before the weekly one is set;
    // the boxes checked below should show exactly one kind.
    reminder.IsOnlyThisDay = false;
    reminder.IsEveryWeek = true;
    reminder.Weekdays = {std::chrono::Monday, std::chrono::Thursday, std::chrono::Sunday};

    auto editor = OpenEditor();
    // The reminder is handed over directly and is not in the table. The index 3 is just a value to
    // read back through updateIndex, which shows that the editor keeps what it was given.
    editor->editReminder(reminder, 3);
    QCOMPARE(editor->windowTitle(), QStringLiteral("修改备忘提醒"));
    QCOMPARE(editor->reminderId(), QStringLiteral("item_6"));
    QCOMPARE(editor->updateIndex(), 3);
    QCOMPARE(TopicEdit(*editor)->text(), QStringLiteral("周报"));
    QCOMPARE(DescriptionEdit(*editor)->toPlainText(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(StartDateEdit(*editor)->date(), QDate(2031, 4, 1));
    QCOMPARE(editor->startTimeText(), QStringLiteral(" 8:05"));
    QCOMPARE(EndDateEdit(*editor)->date(), QDate(2031, 6, 30));
    QVERIFY(EndDateCheck(*editor)->isChecked());
    QVERIFY(!AlarmSoundCheck(*editor)->isChecked());
    QCOMPARE(IntervalSpin(*editor)->value(), 45);
    QVERIFY(!OnlyThisDayCheck(*editor)->isChecked() && !EveryDayCheck(*editor)->isChecked());
    QVERIFY(EveryWeekCheck(*editor)->isChecked());
    const QList<QCheckBox*> days{MondayCheck(*editor),    TuesdayCheck(*editor),
                                 WednesdayCheck(*editor), ThursdayCheck(*editor),
                                 FridayCheck(*editor),    SaturdayCheck(*editor),
                                 SundayCheck(*editor)};
    // In the order of the boxes above, Monday first: Monday is index 0, Thursday 3 and Sunday 6,
    // the three days put into Weekdays.
    const QList<bool> expected{true, false, false, true, false, false, true};
    for (qsizetype day = 0; day < days.size(); ++day) {
        QVERIFY2(days[day]->isChecked() == expected[day], qPrintable(days[day]->text()));
    }
}

void ReminderEditorDialogTest::checksRunInOrderAndStopAtTheFirstFailure() {
    // The messages are declared in the order the checks run: time, empty topic, topic length, past
    // start date, end before start. Several cases break two rules at once, and the expected
    // message is then that of the earlier check. With the time "24:00" and no topic, for example,
    // only the time message may appear.
    const QString badTime = QStringLiteral("开始时间输入错误!");
    const QString noTopic = QStringLiteral("请输入主题!");
    // The limit is 100 UTF-16 units, counted after trimming. 101 Chinese characters of one unit
    // each are too many, and so are 50 emoji and one letter, because 50 × 2 + 1 = 101.
    const QString longTopic = QStringLiteral("主题不能超过50个汉字长度!");
    const QString pastStart = QStringLiteral("提醒截止日期不能小于当期系统日期!");
    const QString endBeforeStart = QStringLiteral("提醒截止日期必须大于开始日期!");
    // With today at 4 March 2031, yesterday is 3 March and next week is 11 March.
    const QDate yesterday = kTodayDate.addDays(-1);
    const QDate nextWeek = kTodayDate.addDays(7);
    // 😀 is two UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");

    struct Case {
        const char* Name;
        // A std::function and not a plain pointer, because some of the lambdas capture the dates
        // or the emoji declared above.
        std::function<void(ReminderEditorDialog&)> Enter;
        QString Message;
    };
    const Case cases[] = {
        {"invalid time and empty topic show only the time message",
         [](ReminderEditorDialog& e) { StartTimeEdit(e)->setText("24:00"); }, badTime},
        {"hour 24",
         [](ReminderEditorDialog& e) {
             TopicEdit(e)->setText("a");
             StartTimeEdit(e)->setText("24:00");
         },
         badTime},
        {"minute 60",
         [](ReminderEditorDialog& e) {
             TopicEdit(e)->setText("a");
             StartTimeEdit(e)->setText("12:60");
         },
         badTime},
        {"a minute digit left empty",
         [](ReminderEditorDialog& e) {
             TopicEdit(e)->setText("a");
             // The last position stays blank, so the time reads "12:3 ". A blank is allowed for
             // the first digit of the hour but not for a digit of the minutes.
             StartTimeEdit(e)->setText("12:3");
         },
         badTime},
        {"every position empty",
         [](ReminderEditorDialog& e) {
             TopicEdit(e)->setText("a");
             StartTimeEdit(e)->clear();
         },
         badTime},
        {"empty topic before a past start date",
         [&](ReminderEditorDialog& e) { StartDateEdit(e)->setDate(yesterday); }, noTopic},
        {"blanks-only topic", [](ReminderEditorDialog& e) { TopicEdit(e)->setText(" \t  "); },
         noTopic},
        {"101 Chinese characters",
         [](ReminderEditorDialog& e) { TopicEdit(e)->setText(QString(101, QChar(0x4E2D))); },
         longTopic},
        {"50 characters of two units and one more",
         [&](ReminderEditorDialog& e) { TopicEdit(e)->setText(emoji.repeated(50) + "x"); },
         longTopic},
        {"long topic before a past start date",
         [&](ReminderEditorDialog& e) {
             TopicEdit(e)->setText(QString(101, 'x'));
             StartDateEdit(e)->setDate(yesterday);
         },
         longTopic},
        {"start yesterday",
         [&](ReminderEditorDialog& e) {
             TopicEdit(e)->setText("a");
             StartDateEdit(e)->setDate(yesterday);
         },
         pastStart},
        {"start yesterday before an end date earlier still",
         [&](ReminderEditorDialog& e) {
             TopicEdit(e)->setText("a");
             StartDateEdit(e)->setDate(yesterday);
             EndDateCheck(e)->setChecked(true);
             // The start is 3 March and the end 2 March, so both date rules are broken. The past
             // start date is checked first and is the one reported.
             EndDateEdit(e)->setDate(yesterday.addDays(-1));
         },
         pastStart},
        {"end date one day before the start with the flag",
         [&](ReminderEditorDialog& e) {
             TopicEdit(e)->setText("a");
             StartDateEdit(e)->setDate(nextWeek);
             // 10 March against a start on 11 March, which lies in the future, so the end date is
             // the one thing wrong. The rule applies only because the flag is checked as well.
             EndDateEdit(e)->setDate(nextWeek.addDays(-1));
             EndDateCheck(e)->setChecked(true);
         },
         endBeforeStart},
    };

    for (const Case& c : cases) {
        // QtTest calls init once for the whole function, so the loop calls it for each case.
        // Without it, a file or an entry left by one case would upset the checks that the next one
        // wrote nothing.
        init();
        auto editor = OpenEditor();
        // Clear the repeat boxes too: a failed check must not reach the step that
        // checks "仅当天提醒".
        OnlyThisDayCheck(*editor)->setChecked(false);
        c.Enter(*editor);
        // Read back from the field before pressing OK. A refused save must not put the trimmed
        // topic into the field, so the blanks-only topic, for instance, has to be there unchanged
        // afterwards.
        const QString topicBefore = TopicEdit(*editor)->text();

        const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));

        // Comes first because the lines below read boxes[0], which needs at least one entry.
        // Exactly one box also proves that the checks stopped at the first failure.
        QVERIFY2(boxes.size() == 1, c.Name);
        QVERIFY2(boxes[0].Text == c.Message,
                 qPrintable(QString("%1: %2").arg(c.Name, boxes[0].Text)));
        QVERIFY2(boxes[0].Title == QStringLiteral("错误提示"), c.Name);
        QVERIFY2(boxes[0].Icon == QMessageBox::Critical, c.Name);
        QVERIFY2(editor->isVisible(), c.Name);
        QVERIFY2(TopicEdit(*editor)->text() == topicBefore, c.Name);
        QVERIFY2(!OnlyThisDayCheck(*editor)->isChecked(), c.Name);
        QVERIFY2(!std::filesystem::exists(dataFile_), c.Name);
        QVERIFY2(table_.empty(), c.Name);
    }
}

void ReminderEditorDialogTest::acceptsInputAtTheLimits() {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        const char* Name;
        std::function<void(ReminderEditorDialog&)> Enter;
    };
    // These sit just inside the limits that the refused cases overstep. 50 emoji make exactly 100
    // units, and the topic inside blanks is 104 units long but 100 once the two blanks on either
    // side are trimmed. The last case shows that an end date in 2001 is ignored while its flag is
    // off.
    const Case cases[] = {
        {"100 Chinese characters",
         [](ReminderEditorDialog& e) { TopicEdit(e)->setText(QString(100, QChar(0x4E2D))); }},
        {"50 characters of two units",
         [&](ReminderEditorDialog& e) { TopicEdit(e)->setText(emoji.repeated(50)); }},
        {"100 characters inside blanks",
         [](ReminderEditorDialog& e) { TopicEdit(e)->setText("  " + QString(100, 'x') + "\t "); }},
        {"start today at 23:59",
         [](ReminderEditorDialog& e) {
             TopicEdit(e)->setText("a");
             StartTimeEdit(e)->setText("23:59");
         }},
        {"end date equal to the start with the flag",
         [](ReminderEditorDialog& e) {
             TopicEdit(e)->setText("a");
             // Start and end are both 7 March. An end date equal to the start passes, so the rule
             // refuses only an end that is strictly earlier.
             StartDateEdit(e)->setDate(kTodayDate.addDays(3));
             EndDateEdit(e)->setDate(kTodayDate.addDays(3));
             EndDateCheck(e)->setChecked(true);
         }},
        {"end date far before the start without the flag",
         [](ReminderEditorDialog& e) {
             TopicEdit(e)->setText("a");
             EndDateEdit(e)->setDate(QDate(2001, 1, 1));
         }},
    };
    for (const Case& c : cases) {
        init();
        auto editor = OpenEditor();
        c.Enter(*editor);
        const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
        QVERIFY2(boxes.size() == 1, c.Name);
        QVERIFY2(boxes[0].Text == QStringLiteral("添加成功"),
                 qPrintable(QString("%1: %2").arg(c.Name, boxes[0].Text)));
        QVERIFY2(boxes[0].Title == QStringLiteral("提示信息"), c.Name);
        // An accepted save closes the window by itself, whereas a refused one leaves it open for
        // correction.
        QVERIFY2(editor->result() == QDialog::Accepted && !editor->isVisible(), c.Name);
        QVERIFY2(table_.size() == 1, c.Name);
        QVERIFY2(quillot::IniFile(dataFile_).readSections() == std::vector<std::string>{"item_1"},
                 c.Name);
        // The fallback "?" differs from every topic entered here, so a missing key cannot pass for
        // a match. Comparing with the table shows that file and table received the same trimmed
        // text.
        QVERIFY2(quillot::IniFile(dataFile_).readString("item_1", "Topic", "?") == table_[0].Topic,
                 c.Name);
    }
}

void ReminderEditorDialogTest::timeFieldGivesABlankForAnEmptyHourDigit() {
    auto editor = OpenEditor();
    // Set as the file holds it, the one-digit hour shows its blank in front.
    StartTimeEdit(*editor)->setText(" 9:30");
    // The display marks the blank position with an underscore, while startTimeText returns a space
    // in the same place.
    QCOMPARE(StartTimeEdit(*editor)->displayText(), QStringLiteral("_9:30"));
    QCOMPARE(editor->startTimeText(), QStringLiteral(" 9:30"));
    StartTimeEdit(*editor)->setText("09:05");
    QCOMPARE(editor->startTimeText(), QStringLiteral("09:05"));
    StartTimeEdit(*editor)->setText("12:3");
    // The text keeps its five characters: the digit not given becomes a trailing space and is not
    // dropped.
    QCOMPARE(editor->startTimeText(), QStringLiteral("12:3 "));

    StartTimeEdit(*editor)->setText(" 9:30");
    TopicEdit(*editor)->setText("morning");
    const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].Text, QStringLiteral("添加成功"));
    QCOMPARE(table_.size(), std::size_t{1});
    QCOMPARE(table_[0].StartTime, std::string(" 9:30"));
    // Saving sets LastTime from the start time, with the blank read as no tens digit, so " 9:30"
    // becomes 9 h 30 min.
    QCOMPARE(table_[0].LastTime, quillot::TimeOfDay(9h + 30min));
    // The blank is kept in the file, before the digit.
    const std::string file = ReadBytes(dataFile_);
    // Searched in the raw bytes and not through IniFile, so that nothing done to the value while
    // reading can hide a lost blank. On failure the whole file is printed.
    QVERIFY2(file.find("StartTime= 9:30") != std::string::npos, file.c_str());
    QVERIFY2(file.find("LastTime= 9:30") != std::string::npos, file.c_str());
}

void ReminderEditorDialogTest::timeFieldKeepsWhatTheUserTyped() {
    auto editor = OpenEditor();
    QVERIFY(QTest::qWaitForWindowActive(editor.get()));
    StartTimeEdit(*editor)->setFocus();
    QTRY_VERIFY(StartTimeEdit(*editor)->hasFocus());
    StartTimeEdit(*editor)->selectAll();
    QTest::keyClick(StartTimeEdit(*editor), Qt::Key_Delete);
    QCOMPARE(StartTimeEdit(*editor)->displayText(), QStringLiteral("__:__"));

    // The user types the hour's one digit in the first position and jumps to the minutes.
    StartTimeEdit(*editor)->home(false);
    // The 9 lands in the first position, and the colon moves the cursor past the second one to the
    // minutes. The field shows "9_:30", and startTimeText must move the digit to the right and
    // return " 9:30", the form the file uses.
    QTest::keyClicks(StartTimeEdit(*editor), "9:30");
    QCOMPARE(StartTimeEdit(*editor)->displayText(), QStringLiteral("9_:30"));
    QCOMPARE(editor->startTimeText(), QStringLiteral(" 9:30"));

    // The user steps over the first position and types the rest.
    StartTimeEdit(*editor)->selectAll();
    QTest::keyClick(StartTimeEdit(*editor), Qt::Key_Delete);
    StartTimeEdit(*editor)->home(false);
    // Right steps over the first position without filling it. The digits of "730" then go to the
    // second hour position and the two minute positions, the cursor passing the colon on its own.
    QTest::keyClick(StartTimeEdit(*editor), Qt::Key_Right);
    QTest::keyClicks(StartTimeEdit(*editor), "730");
    QCOMPARE(StartTimeEdit(*editor)->displayText(), QStringLiteral("_7:30"));
    QCOMPARE(editor->startTimeText(), QStringLiteral(" 7:30"));
}

void ReminderEditorDialogTest::checkingARepeatBoxClearsTheOtherTwo() {
    auto editor = OpenEditor();
    // All six repeat boxes follow one rule: checking one clears the other five. Each is chosen in
    // turn below, and after each click the whole list is compared.
    QCheckBox* repeatBoxes[] = {OnlyThisDayCheck(*editor), EveryDayCheck(*editor),
                                EveryWeekCheck(*editor),   EveryMonthCheck(*editor),
                                EveryYearCheck(*editor),   EveryLunarYearCheck(*editor)};
    // Weekday boxes and the end-date flag stand apart from the rule.
    MondayCheck(*editor)->setChecked(true);
    SundayCheck(*editor)->setChecked(true);
    EndDateCheck(*editor)->setChecked(true);

    // "仅当天提醒" starts checked, so it comes last.
    for (QCheckBox* chosen :
         {EveryDayCheck(*editor), EveryWeekCheck(*editor), EveryMonthCheck(*editor),
          EveryYearCheck(*editor), EveryLunarYearCheck(*editor), OnlyThisDayCheck(*editor)}) {
        // A click by the user.
        QTest::mouseClick(chosen, Qt::LeftButton, {}, QPoint(6, chosen->height() / 2));
        for (QCheckBox* box : repeatBoxes) {
            QVERIFY2(box->isChecked() == (box == chosen), qPrintable(chosen->text()));
        }
    }
    QVERIFY(MondayCheck(*editor)->isChecked() && SundayCheck(*editor)->isChecked());
    QVERIFY(EndDateCheck(*editor)->isChecked());
    QVERIFY(MondayCheck(*editor)->isEnabled() && EndDateEdit(*editor)->isEnabled());

    // Clearing the checked box leaves all three clear.
    QTest::mouseClick(OnlyThisDayCheck(*editor), Qt::LeftButton, {},
                      QPoint(6, OnlyThisDayCheck(*editor)->height() / 2));
    // Having no box checked is a permitted state, so these do not behave like radio buttons.
    // Saving in this state is what falls back to a single day, as a later test shows.
    for (QCheckBox* box : repeatBoxes) QVERIFY(!box->isChecked());

    // The program's changes obey the rule too: with all three flags set in the order
    // the main window sets them, the last one stays.
    OnlyThisDayCheck(*editor)->setChecked(true);
    // setChecked has to trigger the rule just as a click does. After the three calls in a row,
    // single day, every day, every week, only the last may remain checked.
    EveryDayCheck(*editor)->setChecked(true);
    EveryWeekCheck(*editor)->setChecked(true);
    QVERIFY(!OnlyThisDayCheck(*editor)->isChecked());
    QVERIFY(!EveryDayCheck(*editor)->isChecked());
    QVERIFY(EveryWeekCheck(*editor)->isChecked());
    OnlyThisDayCheck(*editor)->setChecked(true);
    QVERIFY(!EveryWeekCheck(*editor)->isChecked());
}

void ReminderEditorDialogTest::lunarKindShowsTheLunarDateOfTheStartDate() {
    auto editor = OpenEditor();
    QLabel* lunar = LunarDateLabel(*editor);
    StartDateEdit(*editor)->setDate(QDate(2031, 10, 1));
    // The date is already set but the lunar kind is not chosen, so the label must be empty. Both
    // the box and the date decide what it shows.
    QVERIFY(lunar->text().isEmpty());
    EveryLunarYearCheck(*editor)->click();
    QCOMPARE(lunar->text(), QStringLiteral("农历 八月十五"));
    // It follows the start date, leap months included.
    StartDateEdit(*editor)->setDate(QDate(2033, 12, 22));
    QCOMPARE(lunar->text(), QStringLiteral("农历 闰冬月初一"));
    StartDateEdit(*editor)->setDate(QDate(2033, 3, 1));
    QCOMPARE(lunar->text(), QStringLiteral("农历 二月初一"));
    // The Gregorian kinds do not keep a lunar date.
    EveryYearCheck(*editor)->click();
    QVERIFY(lunar->text().isEmpty());
    EveryLunarYearCheck(*editor)->click();
    QVERIFY(!lunar->text().isEmpty());
    // A second click unchecks the box, which leaves no kind chosen and empties the label again.
    EveryLunarYearCheck(*editor)->click();
    QVERIFY(lunar->text().isEmpty());
    // Past the lunar tables nothing is shown, and the save says why it refuses.
    EveryLunarYearCheck(*editor)->click();
    // One day past the last year allowed. The date lies in the future and a topic is filled in
    // below, so the range of the lunar years is the one rule left to fail.
    StartDateEdit(*editor)->setDate(QDate(2101, 1, 1));
    QVERIFY(lunar->text().isEmpty());
    TopicEdit(*editor)->setText(QStringLiteral("生日"));
    const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].Text, QStringLiteral("农历提醒的开始日期必须在1901年至2100年之间!"));
    QVERIFY(table_.empty());
}

void ReminderEditorDialogTest::calendarKindsAreSavedAndShownAgain() {
    // Each row ties one repeat box to the value in the table, the text in the file and the lunar
    // label expected when the reminder is opened again. The box is given as an accessor because it
    // is applied to two editors, the one that saves and the one that reopens.
    struct Case {
        const char* name;
        QCheckBox* (*box)(const QWidget&);
        quillot::RepeatKind kind;
        const char* stored;
        QString lunarText;
    };
    const Case cases[] = {
        {"monthly", EveryMonthCheck, quillot::RepeatKind::Monthly, "monthly", {}},
        {"yearly", EveryYearCheck, quillot::RepeatKind::Yearly, "yearly", {}},
        {"lunar yearly", EveryLunarYearCheck, quillot::RepeatKind::LunarYearly, "lunar-yearly",
         QStringLiteral("农历 八月十五")},
    };
    for (const Case& c : cases) {
        init();
        {
            auto editor = OpenEditor();
            TopicEdit(*editor)->setText(QStringLiteral("中秋"));
            StartDateEdit(*editor)->setDate(QDate(2031, 10, 1));
            c.box(*editor)->click();
            // A weekday left checked from an earlier choice is no part of these kinds.
            MondayCheck(*editor)->setChecked(true);
            const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].Text, QStringLiteral("添加成功"));
        }
        QCOMPARE(table_.size(), std::size_t{1});
        QVERIFY2(table_[0].Repeat == c.kind, c.name);
        const quillot::IniFile file(dataFile_);
        QCOMPARE(QString::fromStdString(file.readString("item_1", "RepeatKind", "")),
                 QString::fromLatin1(c.stored));
        // A calendar kind is written as a weekly reminder with no weekdays, and RepeatKind tells
        // which kind it really is. Both reads here use the opposite of the expected value as
        // fallback, so a missing key would fail the test.
        QVERIFY(file.readBool("item_1", "IsEveryWeek", false));
        QVERIFY(!file.readBool("item_1", "IsMonday", true));

        // Opened again, the window shows the kind and only the kind.
        auto editor = OpenEditor();
        // The reminder comes from the table the first editor saved into. That editor is gone by
        // now, as the inner block has ended, so whatever this window shows comes from the saved
        // reminder.
        editor->editReminder(table_[0], 0);
        for (QCheckBox* box :
             {OnlyThisDayCheck(*editor), EveryDayCheck(*editor), EveryWeekCheck(*editor),
              EveryMonthCheck(*editor), EveryYearCheck(*editor), EveryLunarYearCheck(*editor)}) {
            QVERIFY2(box->isChecked() == (box == c.box(*editor)), c.name);
        }
        QVERIFY(!MondayCheck(*editor)->isChecked());
        QCOMPARE(LunarDateLabel(*editor)->text(), c.lunarText);
        const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].Text, QStringLiteral("修改成功"));
        QVERIFY2(table_[0].Repeat == c.kind, c.name);
        // Removes this case's folder at once. QtTest calls cleanup again after the test, which is
        // harmless because resetting an empty pointer does nothing.
        cleanup();
    }
}

void ReminderEditorDialogTest::savingWithNoRepeatBoxChecksOnlyThisDay() {
    auto editor = OpenEditor();
    TopicEdit(*editor)->setText("a");
    // Checking this box clears the single-day box, and unchecking it again does not bring that one
    // back. The editor is left with no kind at all, the state this test is about.
    EveryDayCheck(*editor)->setChecked(true);
    EveryDayCheck(*editor)->setChecked(false);
    QVERIFY(!OnlyThisDayCheck(*editor)->isChecked());

    // Records the state of the box while the message is still open, so the test can tell that it
    // was checked before the user was told of success and not after.
    bool checkedWhenBoxShown = false;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != nullptr)
            checkedWhenBoxShown = OnlyThisDayCheck(*editor)->isChecked();
    });
    // The probe needs a tick while the message box is open, that is, before the timer in
    // PressAndAnswer clicks it away. It has the same interval and is started first.
    probe.start();
    const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
    probe.stop();

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].Text, QStringLiteral("添加成功"));
    QVERIFY(checkedWhenBoxShown);
    QVERIFY(OnlyThisDayCheck(*editor)->isChecked());
    QVERIFY(table_[0].IsOnlyThisDay && !table_[0].IsEveryDay && !table_[0].IsEveryWeek);
    QVERIFY(quillot::IniFile(dataFile_).readBool("item_1", "IsOnlyThisDay", false));
}

void ReminderEditorDialogTest::savesTrimmedTextsAndEveryField() {
    auto editor = OpenEditor();
    TopicEdit(*editor)->setText(QStringLiteral("  开会  "));
    // The blank line and the space at the start and the line breaks at the end are trimmed, while
    // the break in the middle stays. The second line looks like a section header, which makes it a
    // test of how the file stores text of several lines.
    DescriptionEdit(*editor)->setPlainText(QStringLiteral("\n 第一行\n[第二行]\n\n"));
    StartDateEdit(*editor)->setDate(QDate(2031, 3, 10));
    StartTimeEdit(*editor)->setText("18:45");
    IntervalSpin(*editor)->setValue(2000);
    AlarmSoundCheck(*editor)->setChecked(false);
    EveryWeekCheck(*editor)->setChecked(true);
    TuesdayCheck(*editor)->setChecked(true);
    SaturdayCheck(*editor)->setChecked(true);
    EndDateCheck(*editor)->setChecked(true);
    EndDateEdit(*editor)->setDate(QDate(2031, 12, 31));

    const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].Text, QStringLiteral("添加成功"));

    QCOMPARE(table_.size(), std::size_t{1});
    const quillot::Reminder& reminder = table_[0];
    QCOMPARE(reminder.Id, std::string("item_1"));
    QCOMPARE(reminder.Topic, std::string("开会"));
    QCOMPARE(reminder.Content, std::string("第一行\n[第二行]"));
    QCOMPARE(reminder.StartDate, std::string("2031-03-10"));
    QCOMPARE(reminder.StartTime, std::string("18:45"));
    QCOMPARE(reminder.EndDate, std::string("2031-12-31"));
    QVERIFY(reminder.EndDateFlag);
    QVERIFY(!reminder.IsUseAlarmSound);
    QCOMPARE(reminder.Interval, 2000);
    // A save starts the interval anew, so LastInterval takes the value just entered.
    QCOMPARE(reminder.LastInterval, 2000);
    QVERIFY(!reminder.IsOnlyThisDay && !reminder.IsEveryDay && reminder.IsEveryWeek);
    QVERIFY(
        (reminder.Weekdays == quillot::WeekdaySet{std::chrono::Tuesday, std::chrono::Saturday}));

    // What the file holds reads back into the same reminder.
    const quillot::LoadedSettings loaded =
        quillot::LoadSettings(dataFile_, quillot::LocalDateTime{kToday, 10h}, "");
    // Loading must give exactly one reminder before its fields are compared. The comparison is
    // made with the reminder in the table, so it covers writing and reading together.
    QCOMPARE(loaded.Reminders.size(), std::size_t{1});
    const quillot::Reminder& read = loaded.Reminders[0];
    QCOMPARE(read.Topic, reminder.Topic);
    QCOMPARE(read.Content, reminder.Content);
    QCOMPARE(read.StartDate, reminder.StartDate);
    QCOMPARE(read.StartTime, reminder.StartTime);
    QCOMPARE(read.EndDate, reminder.EndDate);
    QCOMPARE(read.Interval, 2000);
    QVERIFY(read.IsEveryWeek && read.Weekdays == reminder.Weekdays && !read.IsUseAlarmSound);
    // One section and no other: the bracketed line of the description must not have become a
    // section of its own.
    QCOMPARE(quillot::IniFile(dataFile_).readSections(), std::vector<std::string>{"item_1"});
}

void ReminderEditorDialogTest::newReminderGetsTheNextSectionNumberOfTheFile() {
    struct Case {
        const char* Name;
        std::string FileText;  // empty: no file
        std::string Expected;
    };
    // The new number is one more than the highest in the file. 3 and 7 give 8, so gaps are not
    // filled, and 12 followed by 2 gives 13, so neither the last section nor the order of the
    // names as text decides. A section such as SysSet does not count.
    const Case cases[] = {
        {"no data file", "", "item_1"},
        {"item_3 and item_7", "[SysSet]\nIsUseScene=0\n[item_3]\nTopic=c\n[item_7]\nTopic=g\n",
         "item_8"},
        {"numbers out of order", "[item_12]\nTopic=x\n[item_2]\nTopic=y\n", "item_13"},
    };
    for (const Case& c : cases) {
        init();
        // The table stays empty in these cases, so the number can only have come from the file.
        if (!c.FileText.empty()) WriteBytes(dataFile_, c.FileText);
        auto editor = OpenEditor();
        TopicEdit(*editor)->setText("new");
        const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
        QVERIFY2(boxes.size() == 1 && boxes[0].Text == QStringLiteral("添加成功"), c.Name);
        QVERIFY2(table_.size() == 1 && table_[0].Id == c.Expected, c.Name);
        QVERIFY2(quillot::IniFile(dataFile_).readString(c.Expected, "Topic", "") == "new", c.Name);
    }

    // A second reminder counts the first one, which the file now holds.
    auto editor = OpenEditor();
    TopicEdit(*editor)->setText("second");
    PressAndAnswer(OkButton(*editor));
    // init is not called again after the last case, so the file still holds item_12, item_2 and
    // the item_13 just added; the next number is 14. The table kept its entry too, which is why
    // the new one is looked up at the back.
    QCOMPARE(table_.back().Id, std::string("item_14"));
}

void ReminderEditorDialogTest::modifyKeepsSectionAndPlaceAndClearsPendingState() {
    table_ = {MakeReminder("item_1", "one"), MakeReminder("item_5", "five"),
              MakeReminder("item_9", "nine")};
    WriteRemindersToFile(dataFile_, table_);
    {
        quillot::IniDocument document = quillot::IniDocument::load(dataFile_);
        // Puts a release date and a later reminding time into the file. The same state is set in
        // the table below, so the save has something to clear in both places.
        document.writeString("item_5", "ReleaseDate", "2031-03-04");
        document.writeString("item_5", "LastTime", "10:40");
        QVERIFY(document.save(dataFile_).ok);
    }
    table_[1].ReleaseDate = "2031-03-04";
    table_[1].LastTime = 10h + 40min;
    table_[1].LastInterval = 30;
    // Copies of the first and third entries, so index 1 here corresponds to index 2 in the table.
    // They show that saving the middle reminder leaves its neighbours alone.
    const quillot::ReminderTable othersBefore = {table_[0], table_[2]};

    auto editor = OpenEditor();
    editor->editReminder(table_[1], 1);
    TopicEdit(*editor)->setText("five, moved");
    StartTimeEdit(*editor)->setText("11:15");
    IntervalSpin(*editor)->setValue(20);

    const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].Text, QStringLiteral("修改成功"));
    QCOMPARE(boxes[0].Title, QStringLiteral("提示信息"));
    QCOMPARE(editor->result(), int(QDialog::Accepted));

    QCOMPARE(table_.size(), std::size_t{3});
    QCOMPARE(table_[1].Id, std::string("item_5"));
    QCOMPARE(table_[1].Topic, std::string("five, moved"));
    QCOMPARE(table_[1].ReleaseDate, std::string());
    // The pending 10:40 gives way to the new start time, just as LastInterval goes from 30 to the
    // new interval of 20. A modified reminder starts over and does not carry on from where it was.
    QCOMPARE(table_[1].LastTime, quillot::TimeOfDay(11h + 15min));
    QCOMPARE(table_[1].LastInterval, 20);
    QCOMPARE(table_[0].Topic, othersBefore[0].Topic);
    QCOMPARE(table_[2].Topic, othersBefore[1].Topic);

    const quillot::IniFile file(dataFile_);
    QCOMPARE(file.readSections(), (std::vector<std::string>{"item_1", "item_5", "item_9"}));
    QCOMPARE(file.readString("item_5", "Topic", ""), std::string("five, moved"));
    // With "?" as fallback, an empty result means that the key is there with an empty value.
    QCOMPARE(file.readString("item_5", "ReleaseDate", "?"), std::string());
    QCOMPARE(file.readString("item_5", "LastTime", ""), std::string("11:15"));
    QCOMPARE(file.readInteger("item_5", "Interval", 0), 20);
}

void ReminderEditorDialogTest::modifyRefusesAStartDateInThePast() {
    quillot::Reminder daily = MakeReminder("item_2", "daily");
    // Over a month before the fixed today. Only the topic is changed below, yet the save is
    // refused, because the start date is checked for changed reminders as it is for new ones.
    daily.StartDate = "2031-02-01";
    daily.IsOnlyThisDay = false;
    daily.IsEveryDay = true;
    table_ = {daily};
    WriteRemindersToFile(dataFile_, table_);
    const std::string fileBefore = ReadBytes(dataFile_);

    auto editor = OpenEditor();
    editor->editReminder(table_[0], 0);
    TopicEdit(*editor)->setText("daily, renamed");
    const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].Text, QStringLiteral("提醒截止日期不能小于当期系统日期!"));
    QVERIFY(editor->isVisible());
    QCOMPARE(table_[0].Topic, std::string("daily"));
    QCOMPARE(ReadBytes(dataFile_), fileBefore);
}

void ReminderEditorDialogTest::cancelAndCloseWriteNothing() {
    table_ = {MakeReminder("item_1", "one")};
    WriteRemindersToFile(dataFile_, table_);
    const std::string fileBefore = ReadBytes(dataFile_);

    // Two ways out, the Cancel button and closing the window, are each tried for a new and for an
    // existing reminder, four runs in all. Cancel must not open any message box even though there
    // are unsaved changes.
    const std::function<void(ReminderEditorDialog&)> closers[] = {
        [](ReminderEditorDialog& e) { QCOMPARE(PressAndAnswer(CancelButton(e)).size(), 0); },
        [](ReminderEditorDialog& e) { e.close(); },
    };
    for (const auto& closeEditor : closers) {
        for (bool modify : {false, true}) {
            auto editor = OpenEditor();
            if (modify) editor->editReminder(table_[0], 0);
            TopicEdit(*editor)->setText("changed");
            EveryDayCheck(*editor)->setChecked(true);
            closeEditor(*editor);
            QVERIFY(!editor->isVisible());
            QCOMPARE(editor->result(), int(QDialog::Rejected));
            QCOMPARE(table_.size(), std::size_t{1});
            QCOMPARE(table_[0].Topic, std::string("one"));
            // Compared byte for byte, so even rewriting the file with the same reminders in
            // another layout would count as a change.
            QCOMPARE(ReadBytes(dataFile_), fileBefore);
        }
    }
}

void ReminderEditorDialogTest::failedWriteIsReportedAndChangesNothing() {
    // A new reminder where the data file's folder is really a regular file; a changed
    // one in a file nobody may write.
    const std::filesystem::path blocker =
        std::filesystem::path(folder_->path().toStdString()) / "blocker";
    // A regular file used as if it were a folder, so that no file can be created below it.
    WriteBytes(blocker, "not a folder");
    const std::filesystem::path readOnly =
        std::filesystem::path(folder_->path().toStdString()) / "System.ini";

    for (bool modify : {false, true}) {
        table_ = {MakeReminder("item_1", "one")};
        // Replaces the path set by init, and must come before OpenEditor, which passes the path on
        // to the new editor.
        dataFile_ = modify ? readOnly : blocker / "System.ini";
        if (modify) {
            WriteRemindersToFile(dataFile_, table_);
            // The write permission is taken away only after the file has been filled, since the
            // helper above still has to write it.
            std::filesystem::permissions(dataFile_, std::filesystem::perms::owner_read);
        }
        const std::string before = modify ? ReadBytes(dataFile_) : std::string();
        auto editor = OpenEditor();
        if (modify) editor->editReminder(table_[0], 0);
        TopicEdit(*editor)->setText("changed");

        const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
        QCOMPARE(boxes.size(), 1);
        // The file's full path, the reason, and that nothing was saved.
        QVERIFY2(boxes[0].Text.startsWith(QStringLiteral("无法保存数据文件 ") +
                                          QString::fromStdString(dataFile_.string()) + "："),
                 qPrintable(boxes[0].Text));
        QVERIFY2(boxes[0].Text.endsWith(QStringLiteral("。本次修改没有保存。")),
                 qPrintable(boxes[0].Text));
        // The reason is checked only for the read-only file. For the other path the test asks just
        // for the right beginning and end of the message.
        if (modify) QVERIFY(boxes[0].Text.contains(QStringLiteral("没有访问权限")));
        QCOMPARE(boxes[0].Title, QStringLiteral("错误提示"));
        QVERIFY(editor->isVisible());
        QCOMPARE(TopicEdit(*editor)->text(), QStringLiteral("changed"));
        // Neither the added nor the changed reminder may show in the table. The table has to
        // follow the file, so it must not change when the write fails.
        QCOMPARE(table_.size(), std::size_t{1});
        QCOMPARE(table_[0].Topic, std::string("one"));
        QCOMPARE(table_[0].Id, std::string("item_1"));
        if (modify) QCOMPARE(ReadBytes(dataFile_), before);
    }
    QCOMPARE(ReadBytes(blocker), std::string("not a folder"));
}

void ReminderEditorDialogTest::editedReminderIsFoundByItsIdAfterOthersLeftTheTable() {
    table_ = {MakeReminder("item_1", "one"), MakeReminder("item_2", "two"),
              MakeReminder("item_3", "three")};
    WriteRemindersToFile(dataFile_, table_);

    auto editor = OpenEditor();
    // The editor is told index 2, but that stops being the right place before the save, so the id
    // is what has to lead back to the reminder.
    editor->editReminder(table_[2], 2);
    TopicEdit(*editor)->setText("three, changed");

    // An alert on top of the editor releases item_1 for ever.
    QVERIFY(quillot::IniFile(dataFile_).eraseSection("item_1").ok);
    // Taking out the first entry moves item_3 from index 2 to index 1, and index 2 is now past the
    // end. A save that trusted the old index would miss the reminder.
    quillot::RemoveReminder(table_, 0);

    const QList<BoxSeen> boxes = PressAndAnswer(OkButton(*editor));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].Text, QStringLiteral("修改成功"));
    QCOMPARE(table_.size(), std::size_t{2});
    QCOMPARE(table_[0].Id, std::string("item_2"));
    QCOMPARE(table_[0].Topic, std::string("two"));
    QCOMPARE(table_[1].Id, std::string("item_3"));
    QCOMPARE(table_[1].Topic, std::string("three, changed"));
    const quillot::IniFile file(dataFile_);
    QCOMPARE(file.readSections(), (std::vector<std::string>{"item_2", "item_3"}));
    // item_2 is now the neighbour in front of the edited reminder, so it is the one a wrong index
    // or section would overwrite.
    QCOMPARE(file.readString("item_2", "Topic", ""), std::string("two"));
}

// Released for ever while the editor was open: the save neither makes the reminder
// up again by itself nor says "修改成功"; it asks, and only Yes adds it anew.
void ReminderEditorDialogTest::editedReminderReleasedMeanwhileAsksToAddItAgain() {
    for (const bool yes : {false, true}) {
        // Both table and file are written afresh, so the second run does not depend on what the
        // first one left behind.
        table_ = {MakeReminder("item_1", "one"), MakeReminder("item_2", "two")};
        WriteRemindersToFile(dataFile_, table_);
        auto editor = OpenEditor();
        editor->editReminder(table_[1], 1);
        TopicEdit(*editor)->setText("two, kept");
        QVERIFY(quillot::IniFile(dataFile_).eraseSection("item_2").ok);
        quillot::RemoveReminder(table_, 1);
        // Taken after the reminder was erased, so answering No must leave the file exactly as the
        // release left it.
        const std::string before = ReadBytes(dataFile_);

        QStringList texts;
        // PressAndAnswer would simply click the first button, but here the answer depends on the
        // run, so this timer chooses the button itself.
        QTimer answerer;
        answerer.setInterval(5);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            texts << box->text();
            // A No button marks the question. The box reporting success after Yes has none, so it
            // is closed by its first button.
            if (box->button(QMessageBox::No) != nullptr)
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            else
                box->buttons().first()->click();
        });
        answerer.start();
        OkButton(*editor)->click();
        answerer.stop();

        QVERIFY(!texts.isEmpty());
        QCOMPARE(texts[0],
                 QStringLiteral("这条提醒已被永久解除或删除。要把它作为新提醒重新添加吗？"));
        QVERIFY(!texts.contains(QStringLiteral("修改成功")));
        const quillot::IniFile file(dataFile_);
        if (!yes) {
            QCOMPARE(texts.size(), 1);
            QCOMPARE(ReadBytes(dataFile_), before);  // no stub section
            QCOMPARE(table_.size(), std::size_t{1});
            QVERIFY(editor->isVisible());
            // After No the editor stays open with the user's input, so the test closes it before
            // the next run.
            editor->reject();
            continue;
        }
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[1], QStringLiteral("添加成功"));
        // One entry was left after the release and one was added. The highest number left in the
        // file was 1, so the new reminder becomes item_2.
        QCOMPARE(table_.size(), std::size_t{2});
        QCOMPARE(table_[1].Id, std::string("item_2"));  // a new number, free again
        QCOMPARE(table_[1].Topic, std::string("two, kept"));
        QCOMPARE(file.readString("item_2", "Topic", ""), std::string("two, kept"));
    }
}

// Provides main with a QApplication, which the widgets need, and runs the private slots as tests.
// Since the class with Q_OBJECT is defined in this source file and not in a header, its generated
// moc code has to be included here.
QTEST_MAIN(ReminderEditorDialogTest)
#include "ReminderEditorDialogTest.moc"
