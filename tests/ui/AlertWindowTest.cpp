// The alert window on its own: decisions, close box, sound and the slide.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "WindowChecks.h"
#include "core/IniFile.h"
#include "mock/FakeSound.h"
#include "ui/AlertWindow.h"

using namespace quillot;
using quillot::testing::Child;
using quillot::testing::LayoutFaults;
using namespace std::chrono;

namespace {

// 2030-06-10, 09:07:45.
LocalDateTime TestNow() {
    // The 45 seconds are there on purpose: the table keeps them, while the file stores "09:07",
    // and the tests check both.
    return {year{2030} / June / 10d, hours{9} + minutes{7} + seconds{45}};
}

// Agrees with kFileText in the fields that the file has. The last time, 08:30, differs from the
// clock's 09:07:45, so an untouched reminder can be told from a snoozed one. The flag picks one of
// two repeat kinds, and just one of them is set.
Reminder AlertReminder(bool onlyThisDay) {
    Reminder reminder;
    reminder.Id = "item_4";
    reminder.Topic = "开会";
    reminder.Content = "三楼会议室";
    reminder.StartDate = "2030-06-01";
    reminder.StartTime = "08:30";
    reminder.LastTime = hours{8} + minutes{30};
    reminder.Interval = 5;
    reminder.LastInterval = 5;
    reminder.IsUseAlarmSound = true;
    reminder.IsOnlyThisDay = onlyThisDay;
    reminder.IsEveryDay = !onlyThisDay;
    return reminder;
}

// ReleaseDate is present but empty, so FileValue gives an empty string for it and not nullopt.
// closeBoxRecordsNothing compares the whole file with this text.
const char* kFileText =
    "[item_4]\nTopic=开会\nStartDate=2030-06-01\nStartTime=08:30\nLastTime=08:30\n"
    "ReleaseDate=\nInterval=5\n";

}  // namespace

// The window works on the table, the delete queue and the data file that the test hands it, and
// the tests read its decisions back from these. Qt Test calls init() before each test function and
// before each row of its data, so every case starts from fresh files, an empty queue and an empty
// sound log; the table is filled when a window is made.
class AlertWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::filesystem::path dataFile_;
    QString soundFile_;
    // Stands still, so the time written by a snooze is known exactly however long the slide takes.
    FixedClock clock_{TestNow()};
    ReminderTable table_;
    std::vector<std::string> deleteQueue_;
    std::shared_ptr<FakeSoundLog> sound_;

    // Fills table_ before the window is made on it, and returns the window without showing it, so
    // a test can still change the table or the file first. The table, queue and clock are members
    // and outlive the window.
    std::unique_ptr<AlertWindow> MakeHint(bool onlyThisDay) {
        table_ = {AlertReminder(onlyThisDay)};
        auto hint = std::make_unique<AlertWindow>(dataFile_, table_, deleteQueue_, clock_,
                                                  soundFile_, FakeSoundPlayerFactory(sound_));
        hint->setReminder(table_[0]);
        return hint;
    }

    // Loads the file again on each call, so it shows what is on the disk and not what the window
    // holds in memory. A missing key gives nullopt, an empty one an empty string.
    std::optional<std::string> FileValue(const std::string& key) const {
        return IniDocument::load(dataFile_).find("item_4", key);
    }

private slots:
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        dataFile_ = std::filesystem::path(folder_->path().toStdString()) / "System.ini";
        // The stream is a temporary and is closed at the end of this statement, so the file is
        // complete before a window uses it.
        std::ofstream(dataFile_, std::ios::binary) << kFileText;
        soundFile_ = folder_->filePath(QStringLiteral("提示音.mp3"));
        QFile sound(soundFile_);
        QVERIFY(sound.open(QIODevice::WriteOnly));
        // Only the file's presence counts, as the player is a fake. The file is closed when the
        // function ends.
        sound.write("ID3");
        deleteQueue_.clear();
        // Shared with the fake players that the factory makes, so the test can still read it after
        // a window has closed.
        sound_ = std::make_shared<FakeSoundLog>();
    }

    void decisions_data() {
        QTest::addColumn<bool>("onlyThisDay");
        QTest::addColumn<bool>("release");
        QTest::addColumn<int>("kind");
        // Text and not a number, because an empty field is one of the cases.
        QTest::addColumn<QString>("spinText");
        QTest::addColumn<QString>("expected");  // snooze:<minutes> / today / forever

        QTest::newRow("snooze") << false << false << 0 << "10"
                                << "snooze:10";
        // The release box decides first: with it clear, the chosen kind has no effect.
        QTest::newRow("for ever chosen but release clear: snooze") << false << false << 1 << "3"
                                                                   << "snooze:3";
        QTest::newRow("empty spin field snoozes 0 minutes") << false << false << 0 << ""
                                                            << "snooze:0";
        QTest::newRow("release for today") << false << true << 0 << "5"
                                           << "today";
        QTest::newRow("release for ever") << false << true << 1 << "5"
                                          << "forever";
        // The kind stays at 0, "today only", but a reminder for one day has no later day to come
        // back on, so it is released for ever.
        QTest::newRow("one-day reminder released: for ever") << true << true << 0 << "5"
                                                             << "forever";
        QTest::newRow("one-day reminder not released: snooze") << true << false << 0 << "7"
                                                               << "snooze:7";
    }

    void decisions() {
        QFETCH(bool, onlyThisDay);
        QFETCH(bool, release);
        QFETCH(int, kind);
        QFETCH(QString, spinText);
        QFETCH(QString, expected);

        auto hint = MakeHint(onlyThisDay);
        hint->show();
        // Asks for the widget's own hidden state, which does not depend on whether its window is
        // shown.
        QCOMPARE(Child<QComboBox>(*hint, "releaseKindCombo")->isHidden(), onlyThisDay);
        Child<QCheckBox>(*hint, "releaseCheck")->setChecked(release);
        // QComboBox sends activated() only for a choice made by the user, not for setCurrentIndex.
        // The release box therefore keeps the value set above, which the row with a kind but no
        // release needs.
        Child<QComboBox>(*hint, "releaseKindCombo")->setCurrentIndex(kind);
        // The text goes into the spin box's inner editor, because setValue could not leave the
        // field empty.
        auto* spinEdit = Child<QSpinBox>(*hint, "snoozeSpin")->findChild<QLineEdit*>();
        QVERIFY(spinEdit != nullptr);
        spinEdit->setText(spinText);
        Child<QPushButton>(*hint, "okButton")->click();
        // The window closes only when its slide has ended, so the test has to wait for it with the
        // event loop running.
        QTRY_VERIFY(!hint->isVisible());
        QCOMPARE(hint->result(), int(QDialog::Accepted));

        if (expected.startsWith("snooze:")) {
            // "snooze:" has 7 characters, so "snooze:10" leaves "10".
            QCOMPARE(table_[0].LastInterval, expected.mid(7).toInt());
            QCOMPARE(table_[0].LastTime, TestNow().time);  // with its seconds
            QCOMPARE(FileValue("LastTime"), std::optional<std::string>("09:07"));
            QCOMPARE(FileValue("ReleaseDate"), std::optional<std::string>(""));
            QVERIFY(deleteQueue_.empty());
        } else if (expected == "today") {
            QCOMPARE(table_[0].ReleaseDate, std::string("2030-06-10"));
            // A release for today touches the release date only; the last time and the interval
            // keep their old values.
            QCOMPARE(table_[0].LastTime, hours{8} + minutes{30});
            QCOMPARE(table_[0].LastInterval, 5);
            QCOMPARE(FileValue("ReleaseDate"), std::optional<std::string>("2030-06-10"));
            QCOMPARE(FileValue("LastTime"), std::optional<std::string>("08:30"));
            QVERIFY(deleteQueue_.empty());
        } else {
            // A release for ever takes the reminder out of the file at once but only queues its id
            // for the table.
            QCOMPARE(deleteQueue_, std::vector<std::string>{"item_4"});
            QVERIFY(!FileValue("Topic"));
            QCOMPARE(table_.size(), 1u);  // the due check takes it out afterwards
        }
    }

    void layoutKeepsEveryControlWholeAndApart_data() { quillot::testing::AddFontRows(); }
    void layoutKeepsEveryControlWholeAndApart() {
        QFETCH(int, points);
        // Declared before the windows, so it is there when they are built and is destroyed after
        // them.
        const quillot::testing::ApplicationFontSize font(points);
        // With and without the release kinds' box.
        for (const bool onlyThisDay : {false, true}) {
            auto hint = MakeHint(onlyThisDay);
            const QStringList faults = LayoutFaults(*hint);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        }
    }

    void longTopicShowsItsBeginning() {
        // Builds its window by hand, because MakeHint would pass the short topic to setReminder
        // before it could be changed.
        table_ = {AlertReminder(false)};
        table_[0].Topic =
            "一个很长很长的主题，开头在这里，后面还有许多字，用来检查截断与换行的显示效果";
        AlertWindow hint(dataFile_, table_, deleteQueue_, clock_, soundFile_,
                         FakeSoundPlayerFactory(sound_));
        hint.setReminder(table_[0]);
        auto* topic = Child<QLineEdit>(hint, "topicEdit");
        // Makes sure that the text really is wider than the field. A topic that fits would pass
        // the next check without proving anything.
        QVERIFY(topic->fontMetrics().horizontalAdvance(topic->text()) > topic->width());
        QVERIFY(quillot::testing::ShowsItsBeginning(topic));
    }

    void closeBoxRecordsNothing() {
        auto hint = MakeHint(false);
        hint->show();
        // The strongest decision is chosen first, so the test shows that only OK records it and
        // the close box drops it.
        Child<QCheckBox>(*hint, "releaseCheck")->setChecked(true);
        Child<QComboBox>(*hint, "releaseKindCombo")->setCurrentIndex(1);
        QVERIFY(hint->close());
        QCOMPARE(hint->result(), int(QDialog::Rejected));
        // Compares the whole text and not single keys, so any change to the file is noticed.
        QCOMPARE(IniDocument::load(dataFile_).serialize(), std::string(kFileText));
        QVERIFY(deleteQueue_.empty());
        QCOMPARE(table_[0].LastTime, hours{8} + minutes{30});
        QVERIFY(table_[0].ReleaseDate.empty());
    }

    void choosingAReleaseKindSelectsRelease() {
        auto hint = MakeHint(false);
        QVERIFY(!Child<QCheckBox>(*hint, "releaseCheck")->isChecked());
        QCOMPARE(Child<QComboBox>(*hint, "releaseKindCombo")->currentIndex(), 0);
        QCOMPARE(Child<QComboBox>(*hint, "releaseKindCombo")->itemText(0),
                 QStringLiteral("仅今日解除"));
        QCOMPARE(Child<QComboBox>(*hint, "releaseKindCombo")->itemText(1),
                 QStringLiteral("永久解除"));
        // Sent by hand in place of a user's choice, since setCurrentIndex would not send it.
        emit Child<QComboBox>(*hint, "releaseKindCombo")->activated(1);
        QVERIFY(Child<QCheckBox>(*hint, "releaseCheck")->isChecked());
    }

    // A window manager keeps windows on the screen: the slide shows inside the work area
    // all the way, the window growing upwards out of its bottom edge.
    void slidesIntoTheLowerRightCornerInsideTheWorkArea() {
        auto hint = MakeHint(false);
        QCOMPARE(hint->windowTitle(), QStringLiteral("提醒"));
        QCOMPARE(hint->size(), QSize(290, 255));
        QVERIFY(hint->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(hint->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(hint->parentWidget() == nullptr);
        QVERIFY(!hint->isModal());
        QVERIFY(Child<QPushButton>(*hint, "okButton")->isDefault());
        const QStringList faults = LayoutFaults(*hint);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();

        QList<QRect> frames;
        // Keeps a geometry only when it differs from the last one, so the number of frames counts
        // real steps and not timer ticks.
        const auto record = [&] {
            if (frames.isEmpty() || frames.last() != hint->frameGeometry())
                frames << hint->frameGeometry();
        };
        // Declared after the window and the list that its handler uses, and so destroyed before
        // them: if a check fails and returns early, no tick can reach dead objects.
        QTimer watch;
        connect(&watch, &QTimer::timeout, record);
        hint->show();
        // Catches the first place before any timer has run.
        record();
        watch.start(1);
        // The slide runs from timers: the event loop (this wait) goes on meanwhile.
        QTRY_VERIFY(hint->isSliding());
        QTRY_VERIFY_WITH_TIMEOUT(!hint->isSliding(), 10000);
        watch.stop();
        // The last step may have come after the last tick, so the final place is added here.
        record();
        const QRect frame = hint->frameGeometry();
        QCOMPARE(hint->size(), QSize(290, 255));
        // Two columns stay free at the right: with a work area that ends at 1919 the frame ends at
        // 1917.
        QCOMPARE(frame.right(), work.right() - 2);
        // QRect::bottom() is the last row inside, so 1 is added to both to get the edges. A work
        // area ending at row 1079 and a frame ending at 1076 give 1080 - 1077 = 3.
        const int gap = (work.bottom() + 1) - (frame.bottom() + 1);
        QVERIFY2(gap >= 1 && gap <= 5, qPrintable(QString::number(gap)));

        // Seen on the way: only places inside the work area, never below where it ends,
        // growing, and some steps between the first and the last.
        QVERIFY2(frames.size() >= 5, qPrintable(QString::number(frames.size())));
        // The window starts as a thin strip, far below its full height of 255.
        QVERIFY(frames.first().height() < 20);
        for (qsizetype i = 0; i < frames.size(); ++i) {
            const QRect& seen = frames[i];
            const QString where = QStringLiteral("%1,%2 %3x%4")
                                      .arg(seen.x())
                                      .arg(seen.y())
                                      .arg(seen.width())
                                      .arg(seen.height());
            QVERIFY2(work.contains(seen), qPrintable(where));
            QVERIFY2(seen.bottom() <= frame.bottom() && seen.right() == frame.right(),
                     qPrintable(where));
            // Equal heights are allowed, since a step may change only the place; a step that
            // shrinks is not.
            if (i > 0) QVERIFY2(seen.height() >= frames[i - 1].height(), qPrintable(where));
        }
        QCOMPARE(frames.last(), frame);
        hint->reject();
    }

    // The alert is not modal, so that the window in use keeps the keyboard; yet a modal
    // window of the program (the editor, a message box), opened before or after it,
    // must not block it: a click on OK is taken. The click goes through the window
    // system's path, where Qt drops input to blocked windows.
    void takesAClickWhileAModalWindowIsOpen_data() {
        QTest::addColumn<bool>("modalFirst");
        QTest::newRow("modal window opened before the alert") << true;
        QTest::newRow("modal window opened while the alert is up") << false;
    }

    void takesAClickWhileAModalWindowIsOpen() {
        QFETCH(bool, modalFirst);
        auto hint = MakeHint(false);
        QDialog editor;
        editor.setWindowModality(Qt::ApplicationModal);
        editor.resize(200, 100);
        if (modalFirst) editor.show();
        hint->show();
        // Waits for the start first. Before the slide begins isSliding() is false as well, and the
        // next line alone would pass too early.
        QTRY_VERIFY(hint->isSliding());
        QTRY_VERIFY_WITH_TIMEOUT(!hint->isSliding(), 10000);
        if (!modalFirst) editor.show();
        // Confirms the situation under test: the dialog really is the active modal window at the
        // time of the click.
        QVERIFY(QApplication::activeModalWidget() == &editor);
        QTest::qWait(20);

        auto* ok = Child<QPushButton>(*hint, "okButton");
        // Aims at the QWindow and not at the button, because a click sent straight to a widget
        // would go around the blocking. The position is therefore mapped from the button to the
        // window.
        QTest::mouseClick(hint->windowHandle(), Qt::LeftButton, {},
                          ok->mapTo(hint.get(), ok->rect().center()));
        QTRY_VERIFY(!hint->isVisible());
        QCOMPARE(hint->result(), int(QDialog::Accepted));
        QCOMPARE(FileValue("LastTime"), std::optional<std::string>("09:07"));
        // The click was taken by the alert and left the modal window open.
        QVERIFY(editor.isVisible());
    }

    void okDuringTheSlideRecordsAtOnceAndClosesOnArrival() {
        auto hint = MakeHint(false);
        hint->show();
        QTRY_VERIFY(hint->isSliding());
        Child<QPushButton>(*hint, "okButton")->click();  // snooze
        // Checked without waiting: the decision is on the disk before the slide ends, so it does
        // not depend on the window's arrival.
        QCOMPARE(FileValue("LastTime"), std::optional<std::string>("09:07"));
        QVERIFY(hint->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!hint->isVisible(), 10000);
        QCOMPARE(hint->result(), int(QDialog::Accepted));
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        // The window was allowed to finish its slide: it closed in its final place, above the end
        // of the work area.
        QVERIFY(hint->frameGeometry().bottom() < work.bottom());
    }

    void soundPlaysWhenAskedAndStopsOnClose_data() {
        QTest::addColumn<bool>("useSound");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("plays");
        QTest::newRow("asked, file there") << true << true << true;
        QTest::newRow("asked, no file") << true << false << false;
        QTest::newRow("not asked") << false << true << false;
    }

    void soundPlaysWhenAskedAndStopsOnClose() {
        QFETCH(bool, useSound);
        QFETCH(bool, fileThere);
        QFETCH(bool, plays);
        // Removed before the window is made, so the window has never seen the file.
        if (!fileThere) QVERIFY(QFile::remove(soundFile_));
        auto hint = MakeHint(false);
        // Changed after MakeHint has called setReminder, so the row that does not ask for sound
        // relies on the window looking at the table's flag later than that.
        table_[0].IsUseAlarmSound = useSound;
        hint->show();
        // The event loop has not run since show(), so no timer can have fired yet.
        QVERIFY(sound_->played.isEmpty());  // not before the 5-ms timer
        QTRY_VERIFY(hint->isSliding());
        QCOMPARE(sound_->played, plays ? QStringList{soundFile_} : QStringList{});
        QCOMPARE(sound_->playing, plays ? 1 : 0);
        hint->close();
        QCOMPARE(sound_->playing, 0);
        // Counts the stops as well: a window that played nothing must not stop anything.
        QCOMPARE(sound_->stops, plays ? 1 : 0);
    }

    // A file that cannot take the decision must not bring the alert back every tick:
    // the decision holds for this run, the user is told once, with the path and why.
    void failedWriteHoldsTheDecisionAndSaysSoOnce() {
        auto hint = MakeHint(false);
        // Taken away only after the setup has written the file. Reading stays allowed, so
        // FileValue can still look at it at the end.
        std::filesystem::permissions(dataFile_, std::filesystem::perms::owner_read);
        hint->show();
        QStringList texts;
        // The poll goes with the window: none may fire after the test has ended.
        std::function<void()> answer = [&] {
            // Plays the user: notes the title and the text of an open message box, then presses
            // its OK. The function starts itself again every 20 ms as long as the alert is
            // visible, so a second box would be noted and answered too.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->windowTitle() + "|" + box->text();
                box->button(QMessageBox::Ok)->click();
            }
            if (hint->isVisible()) QTimer::singleShot(20, hint.get(), answer);
        };
        // Started before the click, because the click may not return until the message box has
        // been answered.
        QTimer::singleShot(20, hint.get(), answer);
        Child<QPushButton>(*hint, "okButton")->click();  // snooze fails
        QTRY_VERIFY_WITH_TIMEOUT(!hint->isVisible(), 10000);
        QCOMPARE(hint->result(), int(QDialog::Accepted));
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts[0].startsWith(QStringLiteral("错误提示|")));
        QVERIFY(texts[0].contains(QString::fromStdString(dataFile_.string())));
        QVERIFY(texts[0].contains(QStringLiteral("没有保存到文件")));
        // The table has the snooze although the file still says 08:30, which the last check
        // confirms. The due check works from the table and so does not raise the alert again at
        // once.
        QCOMPARE(table_[0].LastTime, TestNow().time);
        QCOMPARE(table_[0].LastInterval, 5);
        QCOMPARE(FileValue("LastTime"), std::optional<std::string>("08:30"));
    }

    // Emptied by the user and confirmed with Enter: the spin box would put 5 back when
    // the edit ends; an emptied field is 0 minutes.
    void emptiedSnoozeFieldIsZeroMinutes() {
        auto hint = MakeHint(false);
        hint->show();
        // The keys below need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(hint.get()));
        auto* spin = Child<QSpinBox>(*hint, "snoozeSpin");
        auto* spinEdit = spin->findChild<QLineEdit*>();
        spin->setFocus();
        spinEdit->selectAll();
        // Uses real key events, where decisions() sets the text directly, so the spin box goes
        // through its own handling of an edit.
        QTest::keyClick(spinEdit, Qt::Key_Backspace);
        QCOMPARE(spinEdit->text(), QString());
        QTest::keyClick(spin, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!hint->isVisible(), 10000);
        QCOMPARE(table_[0].LastInterval, 0);
        // The spin box itself has to hold 0 as well, not only the table.
        QCOMPARE(spin->value(), 0);
    }
};

// Supplies main() and runs each private slot as a test, except init() and the _data functions,
// which serve the others.
QTEST_MAIN(AlertWindowTest)
#include "AlertWindowTest.moc"
