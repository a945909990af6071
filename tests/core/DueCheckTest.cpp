#include <gtest/gtest.h>

#include "core/Alert.h"
#include "core/DateText.h"
#include "core/DueCheck.h"
#include "core/IniFile.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace quillot {
namespace {

using testing::At;
using testing::DailyReminder;
using testing::Hm;
using testing::TempDir;
using testing::WriteText;

// 2010-12-06 is a Monday.
TEST(DueCheckTest, DueRuleFollowsDateReleaseWeekdayAndTime) {
    struct Case {
        const char* what;
        Reminder reminder;
        LocalDateTime now;
        bool due;
    };
    Reminder tomorrow = DailyReminder("a", "2010-12-07", "00:00");
    Reminder released = DailyReminder("b", "2010-12-01", "08:30");
    released.ReleaseDate = "2010-12-06";
    Reminder mondays = DailyReminder("c", "2010-12-01", "08:30");
    mondays.IsEveryDay = false;
    mondays.IsEveryWeek = true;
    mondays.Weekdays = {std::chrono::Monday};
    Reminder noWeekday = mondays;
    noWeekday.Weekdays = {};
    Reminder noRepeat = DailyReminder("d", "2010-12-01", "08:30");
    noRepeat.IsEveryDay = false;
    Reminder blankHour = DailyReminder("e", "2010-12-06", "9:30");
    blankHour.StartTime = " 9:30";
    Reminder unreadable = DailyReminder("f", "2010-12-01", "08:30");
    unreadable.IsReadable = false;

    const Case cases[] = {
        {"start date tomorrow", tomorrow, At(2010, 12, 6, 23, 59, 59), false},
        {"start date reached", tomorrow, At(2010, 12, 7, 0, 0, 5), true},
        {"before start time", DailyReminder("g", "2010-12-06", "08:30"), At(2010, 12, 6, 8, 29, 55),
         false},
        {"after start time", DailyReminder("g", "2010-12-06", "08:30"), At(2010, 12, 6, 8, 30, 5),
         true},
        {"released today", released, At(2010, 12, 6, 10, 0), false},
        {"released yesterday", released, At(2010, 12, 7, 8, 30), true},
        {"weekly on Monday", mondays, At(2010, 12, 6, 9, 0), true},
        {"weekly on Tuesday", mondays, At(2010, 12, 7, 9, 0), false},
        {"weekly without a weekday", noWeekday, At(2010, 12, 6, 9, 0), false},
        {"no repeat flag fires daily", noRepeat, At(2010, 12, 9, 9, 0), true},
        {"blank first hour digit", blankHour, At(2010, 12, 6, 9, 30), true},
        {"unreadable dates never fire", unreadable, At(2010, 12, 6, 9, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsReminderDue(c.reminder, c.now), c.due) << c.what;
}

TEST(DueCheckTest, SnoozeDelaysFromTheMomentOfTheSnooze) {
    Reminder reminder = DailyReminder("a", "2010-12-01", "09:00");
    reminder.LastTime = Hm(9, 2, 30);
    reminder.LastInterval = 5;
    EXPECT_FALSE(IsReminderDue(reminder, At(2010, 12, 6, 9, 7, 29)));
    EXPECT_TRUE(IsReminderDue(reminder, At(2010, 12, 6, 9, 7, 30)));

    reminder.LastInterval = 0;  // comes back at the next tick
    EXPECT_TRUE(IsReminderDue(reminder, At(2010, 12, 6, 9, 2, 40)));

    // Snoozed at 09:05 and restarted: LastInterval is Interval again, due at 09:10.
    reminder.LastTime = Hm(9, 5);
    reminder.LastInterval = 5;
    EXPECT_FALSE(IsReminderDue(reminder, At(2010, 12, 6, 9, 9, 55)));
    EXPECT_TRUE(IsReminderDue(reminder, At(2010, 12, 6, 9, 10, 0)));
    // A snooze kept in the file still delays the reminder on a later day.
    EXPECT_FALSE(IsReminderDue(reminder, At(2010, 12, 7, 9, 5)));
    EXPECT_TRUE(IsReminderDue(reminder, At(2010, 12, 7, 9, 10)));
}

TEST(DueCheckTest, SnoozePastMidnightComesBackTheNextDay) {
    // A weekly Monday reminder at 23:00, snoozed on Monday at 23:58 for 5 minutes:
    // neither Tuesday's weekday nor the start time may hold it back at 00:03.
    Reminder reminder = DailyReminder("a", "2010-12-01", "23:00");
    reminder.IsEveryDay = false;
    reminder.IsEveryWeek = true;
    reminder.Weekdays = {std::chrono::Monday};
    reminder.LastTime = Hm(23, 58, 20);
    reminder.LastInterval = 5;
    reminder.SnoozeDate = testing::Ymd(2010, 12, 6);
    EXPECT_FALSE(IsReminderDue(reminder, At(2010, 12, 6, 23, 59, 59)));
    EXPECT_FALSE(IsReminderDue(reminder, At(2010, 12, 7, 0, 3, 19)));
    EXPECT_TRUE(IsReminderDue(reminder, At(2010, 12, 7, 0, 3, 20)));

    // Snoozed again when it came back at 00:03 (before its 23:00 start): back at 00:08.
    Reminder again = reminder;
    again.LastTime = Hm(0, 3, 20);
    again.SnoozeDate = testing::Ymd(2010, 12, 7);
    EXPECT_FALSE(IsReminderDue(again, At(2010, 12, 7, 0, 8, 19)));
    EXPECT_TRUE(IsReminderDue(again, At(2010, 12, 7, 0, 8, 20)));
    // On later days the kept snooze delays the reminder as the file's snooze does.
    EXPECT_FALSE(IsReminderDue(again, At(2010, 12, 13, 0, 9)));
    EXPECT_TRUE(IsReminderDue(again, At(2010, 12, 13, 23, 0)));

    // A long snooze carries over whole days.
    reminder.LastInterval = 2000;  // 33 h 20 min
    EXPECT_FALSE(IsReminderDue(reminder, At(2010, 12, 8, 9, 18, 19)));
    EXPECT_TRUE(IsReminderDue(reminder, At(2010, 12, 8, 9, 18, 20)));

    // Read back from the file after a restart the day is unknown: the snooze is
    // over and the day's own rule applies.
    reminder.LastInterval = 5;
    reminder.SnoozeDate.reset();
    EXPECT_FALSE(IsReminderDue(reminder, At(2010, 12, 13, 22, 59)));
    EXPECT_TRUE(IsReminderDue(reminder, At(2010, 12, 13, 23, 0)));
    EXPECT_FALSE(IsReminderDue(reminder, At(2010, 12, 14, 23, 0)));  // Tuesday
}

TEST(DueCheckTest, WeekdayFlagsMapMondayToSunday) {
    for (unsigned i = 0; i < 7; ++i) {
        Reminder reminder;
        reminder.Weekdays.insert(kWeekdayKeys[i].Weekday);
        for (unsigned day = 0; day < 7; ++day)  // 2010-12-06 .. 12
            EXPECT_EQ(IsWeekDayMatch(reminder, testing::Ymd(2010, 12, 6 + day)), day == i)
                << "flag " << i << " day " << day;
    }
}

// The alerts a pass gives, the caller deciding each with `decide` before asking for
// the next.
std::vector<std::size_t> RunPass(DuePass& pass, const std::function<void(std::size_t)>& decide) {
    std::vector<std::size_t> alerts;
    while (const std::optional<std::size_t> index = pass.next()) {
        alerts.push_back(*index);
        if (decide) decide(*index);
    }
    return alerts;
}

TEST(DueCheckTest, PassShowsDueEntriesInOrderAndRemovesReleasesAfterTheLast) {
    FixedClock clock(At(2010, 12, 6, 9, 0, 5));
    ReminderTable table = {DailyReminder("item_1", "2010-12-01", "09:00"),
                           DailyReminder("item_2", "2010-12-01", "10:00"),
                           DailyReminder("item_3", "2010-12-01", "08:00")};
    std::vector<std::string> deleteQueue = {"stale"};
    DuePass pass(table, deleteQueue, clock);
    EXPECT_TRUE(deleteQueue.empty());  // emptied when the pass starts
    const auto alerts = RunPass(pass, [&](std::size_t i) {
        EXPECT_EQ(table.size(), 3u);  // the table does not shrink during alerts
        if (i == 0) AddToDeleteQueue(table, 0, deleteQueue);
    });
    EXPECT_EQ(alerts, (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(pass.showedAlert());
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].Id, "item_2");
    EXPECT_EQ(deleteQueue, std::vector<std::string>{"item_1"});
    EXPECT_FALSE(pass.next());  // over for good
    EXPECT_EQ(table.size(), 2u);
}

// Passes run on either side of midnight: a one-day reminder and a daily one that ends
// that day fire up to 23:59 and never after, not even a one-day snooze that runs past
// midnight; a daily one without an end date goes on.
TEST(DueCheckTest, LastDayEndsAtMidnight) {
    Reminder oneDay = DailyReminder("item_1", "2010-12-06", "09:00");
    oneDay.IsEveryDay = false;
    oneDay.IsOnlyThisDay = true;
    Reminder ending = DailyReminder("item_2", "2010-12-01", "09:00");
    ending.EndDateFlag = true;
    ending.EndDate = "2010-12-06";
    Reminder weeklyEnding = ending;
    weeklyEnding.Id = "item_3";
    weeklyEnding.IsEveryDay = false;
    weeklyEnding.IsEveryWeek = true;
    weeklyEnding.Weekdays = {std::chrono::Monday, std::chrono::Tuesday};
    Reminder snoozedOneDay = oneDay;
    snoozedOneDay.Id = "item_4";
    snoozedOneDay.LastTime = Hm(23, 58);
    snoozedOneDay.LastInterval = 5;
    snoozedOneDay.SnoozeDate = testing::Ymd(2010, 12, 6);
    const ReminderTable table = {oneDay, ending, weeklyEnding, snoozedOneDay,
                                 DailyReminder("item_5", "2010-12-01", "09:00")};

    struct Case {
        LocalDateTime now;
        std::vector<std::size_t> due;
    };
    const Case cases[] = {
        {At(2010, 12, 6, 23, 59, 50), {0, 1, 2, 4}},  // the snooze runs to 00:03
        {At(2010, 12, 7, 0, 0, 0), {}},
        {At(2010, 12, 7, 0, 3, 0), {}},
        {At(2010, 12, 7, 9, 0, 0), {4}},
        {At(2010, 12, 8, 9, 0, 0), {4}},
    };
    FixedClock clock(cases[0].now);
    for (const Case& c : cases) {
        clock.set(c.now);
        ReminderTable copy = table;
        std::vector<std::string> deleteQueue;
        DuePass pass(copy, deleteQueue, clock);
        EXPECT_EQ(RunPass(pass, {}), c.due) << FormatDate(c.now.date) << ' ' << c.now.time.count();
    }
}

// The user deletes an entry while an alert of the pass is open: the entries after it
// move down, and the pass goes on with the one that took its place.
TEST(DueCheckTest, PassGoesOnAfterAnEntryIsDeletedDuringAnAlert) {
    FixedClock clock(At(2010, 12, 6, 9, 0, 5));
    ReminderTable table = {DailyReminder("item_1", "2010-12-01", "09:00"),
                           DailyReminder("item_2", "2010-12-01", "09:00"),
                           DailyReminder("item_3", "2010-12-01", "09:00")};
    std::vector<std::string> deleteQueue;
    DuePass pass(table, deleteQueue, clock);
    std::vector<std::string> shown;
    RunPass(pass, [&](std::size_t i) {
        shown.push_back(table[i].Id);
        if (table[i].Id == "item_1") {
            RemoveReminder(table, i);
            pass.entryRemoved(i);
        }
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"item_1", "item_2", "item_3"}));
}

TEST(DueCheckTest, ClockIsReadAfreshForEachEntry) {
    FixedClock clock(At(2010, 12, 6, 9, 0, 5));
    ReminderTable table = {DailyReminder("item_1", "2010-12-01", "09:00"),
                           DailyReminder("item_2", "2010-12-01", "09:05")};
    std::vector<std::string> deleteQueue;
    DuePass pass(table, deleteQueue, clock);
    // The first alert stays open for six minutes: the second reminder became due
    // meanwhile and is shown in the same pass.
    EXPECT_EQ(RunPass(pass, [&](std::size_t) { clock.advance(std::chrono::minutes(6)); }),
              (std::vector<std::size_t>{0, 1}));
}

TEST(DueCheckTest, QuietPassAppliesNothingAndAsksForNoRefresh) {
    FixedClock clock(At(2010, 12, 6, 8, 0));
    ReminderTable table = {DailyReminder("item_1", "2010-12-01", "09:00")};
    std::vector<std::string> deleteQueue;
    DuePass pass(table, deleteQueue, clock);
    EXPECT_TRUE(RunPass(pass, {}).empty());
    EXPECT_FALSE(pass.showedAlert());
}

TEST(DueCheckTest, EntriesAddedDuringThePassWaitForTheNext) {
    FixedClock clock(At(2010, 12, 6, 9, 0, 5));
    ReminderTable table = {DailyReminder("item_1", "2010-12-01", "09:00")};
    std::vector<std::string> deleteQueue;
    DuePass pass(table, deleteQueue, clock);
    // The editor saves a reminder that is due at once while the alert waits.
    EXPECT_EQ(RunPass(pass,
                      [&](std::size_t) {
                          table.push_back(DailyReminder("item_2", "2010-12-01", "08:00"));
                      }),
              std::vector<std::size_t>{0});
    DuePass later(table, deleteQueue, clock);
    EXPECT_EQ(RunPass(later, {}), (std::vector<std::size_t>{0, 1}));
}

// A whole pass with the decisions written to a data file, one by one: the order of
// the alerts, the file and the table afterwards.
TEST(DueCheckTest, PassWithDecisionsGivenOneByOne) {
    struct Decision {
        AlertDecision kind;
        int minutes;
        int minutesOpen;  // how long the alert stays open before the decision
    };
    struct Case {
        const char* what;
        std::vector<Decision> decisions;  // for the alerts in the order they come
        std::vector<std::size_t> alerts;
        std::vector<std::string> left;       // the table's Ids after the pass
        std::vector<std::string> sections;   // the file's reminder sections after it
        std::vector<std::string> lastTimes;  // LastTime of each section left
    };
    constexpr auto Snooze = AlertDecision::Snooze;
    constexpr auto Today = AlertDecision::ReleaseToday;
    constexpr auto Forever = AlertDecision::ReleaseForever;
    const Case cases[] = {
        {"three due, each decided another way",
         {{Forever, 0, 0}, {Snooze, 10, 1}, {Today, 0, 0}},
         {0, 1, 3},
         {"item_2", "item_3", "item_4"},
         {"item_2", "item_3", "item_4"},
         {"09:01", "10:00", "08:00"}},
        {"every one released for ever: the table empties after the last",
         {{Forever, 0, 0}, {Forever, 0, 0}, {Forever, 0, 0}},
         {0, 1, 3},
         {"item_3"},
         {"item_3"},
         {"10:00"}},
        {"a long first alert: item_3 comes due and is shown in the same pass",
         {{Snooze, 5, 61}, {Snooze, 5, 0}, {Snooze, 5, 0}, {Snooze, 5, 0}},
         {0, 1, 2, 3},
         {"item_1", "item_2", "item_3", "item_4"},
         {"item_1", "item_2", "item_3", "item_4"},
         {"10:01", "10:01", "10:01", "10:01"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir folder;
        const auto file = folder / "System.ini";
        ReminderTable table = {DailyReminder("item_1", "2010-12-01", "08:30"),
                               DailyReminder("item_2", "2010-12-01", "09:00"),
                               DailyReminder("item_3", "2010-12-01", "10:00"),
                               DailyReminder("item_4", "2010-12-01", "08:00")};
        std::string text;
        for (const Reminder& reminder : table)
            text += "[" + reminder.Id + "]\nTopic=topic\nStartTime=" + reminder.StartTime +
                    "\nLastTime=" + reminder.StartTime + "\nReleaseDate=\n";
        WriteText(file, text);
        FixedClock clock(At(2010, 12, 6, 9, 0, 5));
        std::vector<std::string> deleteQueue;
        DuePass pass(table, deleteQueue, clock);
        std::size_t given = 0;
        const auto alerts = RunPass(pass, [&](std::size_t i) {
            ASSERT_LT(given, test.decisions.size());
            const Decision& decision = test.decisions[given++];
            clock.advance(std::chrono::minutes(decision.minutesOpen));
            ASSERT_TRUE(ApplyAlertDecision(file, table, table[i].Id, decision.kind,
                                           decision.minutes, clock.now(), deleteQueue));
        });
        EXPECT_EQ(alerts, test.alerts);
        std::vector<std::string> left;
        for (const Reminder& reminder : table) left.push_back(reminder.Id);
        EXPECT_EQ(left, test.left);
        const IniDocument document = IniDocument::load(file);
        std::vector<std::string> sections = document.sectionNames();
        std::erase(sections, "SysSet");  // the highest number given, kept on erasing
        EXPECT_EQ(sections, test.sections);
        for (std::size_t k = 0; k < test.sections.size() && k < test.lastTimes.size(); ++k)
            EXPECT_EQ(document.find(test.sections[k], "LastTime"),
                      std::optional<std::string>(test.lastTimes[k]))
                << test.sections[k];
    }
}

}  // namespace
}  // namespace quillot
