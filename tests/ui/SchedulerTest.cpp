// The scheduler without any window: tick by tick on a fixed clock, watching its signals.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/Clock.h"
#include "core/IniDocument.h"
#include "ui/Scheduler.h"

using namespace quillot;
using namespace std::chrono;

namespace {

// Every time built here falls on 6 December 2010, so times compare by clock alone; At(9, 30) holds
// 9 * 3600 + 30 * 60 = 34200 seconds since midnight. The test that crosses midnight has to build
// its own date.
LocalDateTime At(int hh, int mm) {
    return {year_month_day{year{2010}, month{12}, day{6}}, TimeOfDay(hh * 3600 + mm * 60)};
}

// One reminder at 09:00 every day, snoozed 5 minutes at a time.
constexpr const char* kOneDailyReminder =
    "[SysSet]\nIsUseScene=1\nEyeSightTime=30\n"
    "[item_1]\nTopic=Tea\nContent=\nStartDate=2010-12-06\nStartTime=09:00\nLastTime=09:00\n"
    "EndDate=2010-12-06\nEndDateFlag=0\nReleaseDate=\nIsUseAlarmSound=0\nInterval=5\n"
    "IsOnlyThisDay=0\nIsEveryDay=1\nIsEveryWeek=0\n";

}  // namespace

class SchedulerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder_;
    // The scheduler is built on this object and sees later set() calls, so a test moves time by
    // hand and then calls tick() or one of the checks itself.
    std::unique_ptr<FixedClock> clock_;
    std::unique_ptr<Scheduler> scheduler_;

    // Needs the folder and the clock from init(). A test that wants another starting time must set
    // the clock before calling this, since loading also prunes reminders by the current date.
    void load(const char* ini) {
        const std::filesystem::path file =
            std::filesystem::path(folder_->path().toStdString()) / "System.ini";
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the scheduler reads it.
        std::ofstream(file, std::ios::binary) << ini;
        scheduler_ = std::make_unique<Scheduler>(file, *clock_);
        const Scheduler::LoadOutcome loaded = scheduler_->load("/music.mp3");
        QVERIFY(loaded.readStatus && loaded.pruneStatus);
    }

private slots:
    // The start at 08:50 is part of the arithmetic below: ten minutes before the 09:00 reminder,
    // with the first 30-minute eye rest falling at 09:20.
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        clock_ = std::make_unique<FixedClock>(At(8, 50));
    }

    // Loading alone leaves the timer off. The interval is read from the timer, so the test does
    // not wait ten seconds.
    void tickTimerRunsEveryTenSecondsOnceStarted() {
        load(kOneDailyReminder);
        QVERIFY(!scheduler_->isActive());
        scheduler_->start();
        QVERIFY(scheduler_->isActive());
        QCOMPARE(scheduler_->tickTimer()->interval(), 10000);
        scheduler_->stop();
        QVERIFY(!scheduler_->isActive());
    }

    void reminderComesDueOnTheTickAtItsTime() {
        load(kOneDailyReminder);
        QSignalSpy alerts(scheduler_.get(), &Scheduler::alertDue);
        QSignalSpy changed(scheduler_.get(), &Scheduler::remindersChanged);
        scheduler_->tick();
        QCOMPARE(alerts.count(), 0);
        clock_->set(At(9, 0));
        scheduler_->tick();
        QCOMPARE(alerts.count(), 1);
        // The signal carries the reminder's position in reminders(), not its id.
        QCOMPARE(alerts.at(0).at(0).value<std::size_t>(), std::size_t{0});
        QCOMPARE(changed.count(), 0);  // the pass waits for the decision
        scheduler_->alertClosed();
        // A pass that showed an alert asks for the list to be rebuilt.
        QCOMPARE(changed.count(), 1);
    }

    void firstTickOfANewDayDropsWhatTheLoadWouldDrop() {
        // A one-day reminder, a daily one that ends on the 6th and one that goes on, all
        // at 09:00; the program runs from the evening of the 6th into the 7th.
        const char* ini =
            "[SysSet]\nIsUseScene=0\n"
            "[item_1]\nTopic=Once\nStartDate=2010-12-06\nStartTime=09:00\nLastTime=09:00\n"
            "EndDate=2010-12-06\nEndDateFlag=0\nIsOnlyThisDay=1\nIsEveryDay=0\nIsEveryWeek=0\n"
            "[item_2]\nTopic=Ends\nStartDate=2010-12-01\nStartTime=09:00\nLastTime=09:00\n"
            "EndDate=2010-12-06\nEndDateFlag=1\nIsOnlyThisDay=0\nIsEveryDay=1\nIsEveryWeek=0\n"
            "[item_3]\nTopic=Daily\nStartDate=2010-12-01\nStartTime=09:00\nLastTime=09:00\n"
            "EndDate=2010-12-06\nEndDateFlag=0\nIsOnlyThisDay=0\nIsEveryDay=1\nIsEveryWeek=0\n";
        // Set before load(), so that the load prunes for the 6th and keeps all three reminders.
        clock_->set(At(23, 59));
        load(ini);
        const auto fileHas = [this](const char* section) {
            return IniDocument::load(scheduler_->dataFile()).hasSection(section);
        };
        std::vector<std::string> shown;
        // The close is posted to the event loop, so it runs after the signal has returned, and
        // QTRY_VERIFY below keeps the loop turning until the last alert is closed. The id is noted
        // at once because an index means nothing after the table shrinks.
        connect(scheduler_.get(), &Scheduler::alertDue, this, [&](std::size_t index) {
            shown.push_back(scheduler_->reminders()[index].Id);
            QTimer::singleShot(0, scheduler_.get(), &Scheduler::alertClosed);  // snoozed
        });
        QSignalSpy changed(scheduler_.get(), &Scheduler::remindersChanged);
        scheduler_->tick();
        QTRY_VERIFY(!scheduler_->isAlertOpen());
        QCOMPARE(shown, (std::vector<std::string>{"item_1", "item_2", "item_3"}));
        QCOMPARE(scheduler_->reminders().size(), std::size_t{3});

        shown.clear();
        changed.clear();
        // At 09:00 on the 7th item_1's one day is over and item_2 ended on the 6th. Item_3 has the
        // same EndDate, but its EndDateFlag is 0, so it is still shown.
        clock_->set({year_month_day{year{2010}, month{12}, day{7}}, TimeOfDay(9 * 3600)});
        scheduler_->tick();
        QTRY_VERIFY(!scheduler_->isAlertOpen());
        QCOMPARE(shown, std::vector<std::string>{"item_3"});
        QCOMPARE(scheduler_->reminders().size(), std::size_t{1});
        QCOMPARE(scheduler_->reminders()[0].Id, std::string("item_3"));
        QVERIFY(changed.count() >= 1);
        // The file is read again at each call, which proves that the drop reached the disk and not
        // just the table in memory.
        QVERIFY(!fileHas("item_1"));
        QVERIFY(!fileHas("item_2"));
        QVERIFY(fileHas("item_3"));
    }

    void alertStopsTheTickWhileItIsShownAndNoSecondPassRuns() {
        load(kOneDailyReminder);
        scheduler_->start();
        clock_->set(At(9, 0));
        int shown = 0;
        // Both flags start at the opposite of what is expected, so a handler that did not run
        // cannot pass the checks.
        bool tickWasActive = true;
        bool openDuringAlert = false;
        connect(scheduler_.get(), &Scheduler::alertDue, this, [&](std::size_t) {
            ++shown;
            tickWasActive = scheduler_->isActive();
            openDuringAlert = scheduler_->isAlertOpen();
            // Queues the reminder by id while the pass is still open. It must stay in the table
            // until alertClosed() ends the pass, as the size check after the extra tick shows.
            scheduler_->deleteQueue().push_back("item_1");  // released for ever
        });
        scheduler_->tick();
        QCOMPARE(shown, 1);
        QVERIFY(!tickWasActive);
        QVERIFY(openDuringAlert);
        // A pass or a tick while the alert waits leaves the reminders and the queue alone.
        scheduler_->checkReminders();
        scheduler_->tick();
        QCOMPARE(shown, 1);
        QVERIFY(!scheduler_->isActive());
        QCOMPARE(scheduler_->reminders().size(), std::size_t{1});
        scheduler_->alertClosed();
        QVERIFY(!scheduler_->isAlertOpen());
        QVERIFY(scheduler_->isActive());
        QVERIFY(scheduler_->reminders().empty());  // the queue held until the pass ended
    }

    // The count starts at 08:50: 09:19 is 29 minutes and too early, 09:21 is 31 and due. The new
    // start is recorded with the signal, before any eyeRestClosed().
    void eyeRestComesDueAfterItsIntervalAndCountsFromThen() {
        load(kOneDailyReminder);
        QSignalSpy rests(scheduler_.get(), &Scheduler::eyeRestDue);
        clock_->set(At(9, 19));
        scheduler_->checkEyeRest();
        QCOMPARE(rests.count(), 0);
        clock_->set(At(9, 21));
        scheduler_->checkEyeRest();
        QCOMPARE(rests.count(), 1);
        QCOMPARE(scheduler_->lastEyeRestTime(), At(9, 21));
        clock_->set(At(9, 30));
        scheduler_->checkEyeRest();
        QCOMPARE(rests.count(), 1);
    }

    void tickWaitsForTheEyeRestScreenBeforeThePowerOffCheck() {
        load(kOneDailyReminder);
        scheduler_->start();
        // One minute before the tick below, because the power-off comes due strictly after its
        // time.
        scheduler_->schedulePowerOff(true, hours{9} + minutes{29});
        QSignalSpy rests(scheduler_.get(), &Scheduler::eyeRestDue);
        QSignalSpy powerOffs(scheduler_.get(), &Scheduler::powerOffDue);
        clock_->set(At(9, 30));  // the reminder, the rest and the power-off are all due
        scheduler_->tick();
        QCOMPARE(rests.count(), 0);  // after the alert's decision
        scheduler_->alertClosed();
        QCOMPARE(rests.count(), 1);
        QVERIFY(scheduler_->isEyeRestOpen());
        QVERIFY(!scheduler_->isActive());
        QCOMPARE(powerOffs.count(), 0);
        scheduler_->tick();  // nothing runs while the screen is shown
        QCOMPARE(rests.count(), 1);
        // Closing the rest screen resumes the interrupted tick: the timer runs again and the
        // power-off check follows within this call.
        scheduler_->eyeRestClosed();
        QVERIFY(scheduler_->isActive());
        QCOMPARE(powerOffs.count(), 1);
    }

    void eyeRestStaysQuietWhenSwitchedOff() {
        load(kOneDailyReminder);
        // Starts from the loaded settings, so the switch is the one difference and the interval
        // stays at 30 minutes.
        SysSettings off = scheduler_->eyeRestSettings();
        off.IsUseScene = false;
        scheduler_->applyEyeRestSettings(off, {});
        QSignalSpy rests(scheduler_.get(), &Scheduler::eyeRestDue);
        clock_->set(At(12, 0));
        scheduler_->tick();
        QCOMPARE(rests.count(), 0);
    }

    void powerOffComesDueOnlyWhenScheduledAndInsideItsWindow() {
        load(kOneDailyReminder);
        QSignalSpy powerOffs(scheduler_.get(), &Scheduler::powerOffDue);
        // The reminder and the eye rest come due too, their windows closed at once.
        connect(scheduler_.get(), &Scheduler::alertDue, scheduler_.get(), &Scheduler::alertClosed);
        // Both closes run inside the emission, so the tick() at 22:03 gets past the alert and the
        // rest and reaches the power-off check before it returns.
        connect(scheduler_.get(), &Scheduler::eyeRestDue, scheduler_.get(),
                &Scheduler::eyeRestClosed);
        clock_->set(At(22, 1));
        scheduler_->checkPowerOff();
        QCOMPARE(powerOffs.count(), 0);  // not scheduled: off at every start
        scheduler_->schedulePowerOff(true, hours{22});
        clock_->set(At(22, 0));
        scheduler_->checkPowerOff();
        QCOMPARE(powerOffs.count(), 0);  // strictly after the time
        clock_->set(At(22, 1));
        scheduler_->checkPowerOff();
        QCOMPARE(powerOffs.count(), 1);
        clock_->set(At(22, 3));
        scheduler_->tick();
        QCOMPARE(powerOffs.count(), 2);  // asked again while inside the window
        clock_->set(At(22, 5));
        // Five minutes after 22:00 the window is over, while three minutes after was still inside,
        // so a computer used later in the evening is not asked again.
        scheduler_->checkPowerOff();
        QCOMPARE(powerOffs.count(), 2);
    }
};

// No window is needed, but the posted closes and QTRY_VERIFY need the event loop that the core
// application brings.
QTEST_GUILESS_MAIN(SchedulerTest)
#include "SchedulerTest.moc"
