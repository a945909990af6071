#include <gtest/gtest.h>

#include "core/DueCheck.h"
#include "support/Fixtures.h"

namespace quillot {
namespace {

using testing::At;
using testing::DailyReminder;
using testing::Hm;

// 2010-12-06 is a Monday.
TEST(DueCheckTest, DueRuleFollowsDateReleaseWeekdayAndTime) {
    struct Case {
        const char* what;
        Reminder item;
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
    for (const Case& c : cases) EXPECT_EQ(IsItemDue(c.item, c.now), c.due) << c.what;
}

TEST(DueCheckTest, SnoozeDelaysFromTheMomentOfTheSnooze) {
    Reminder item = DailyReminder("a", "2010-12-01", "09:00");
    item.LastTime = Hm(9, 2, 30);
    item.LastInterval = 5;
    EXPECT_FALSE(IsItemDue(item, At(2010, 12, 6, 9, 7, 29)));
    EXPECT_TRUE(IsItemDue(item, At(2010, 12, 6, 9, 7, 30)));

    item.LastInterval = 0;  // comes back at the next tick
    EXPECT_TRUE(IsItemDue(item, At(2010, 12, 6, 9, 2, 40)));

    // Snoozed at 09:05 and restarted: LastInterval is Interval again, due at 09:10.
    item.LastTime = Hm(9, 5);
    item.LastInterval = 5;
    EXPECT_FALSE(IsItemDue(item, At(2010, 12, 6, 9, 9, 55)));
    EXPECT_TRUE(IsItemDue(item, At(2010, 12, 6, 9, 10, 0)));
    // A snooze kept in the file still delays the reminder on a later day.
    EXPECT_FALSE(IsItemDue(item, At(2010, 12, 7, 9, 5)));
    EXPECT_TRUE(IsItemDue(item, At(2010, 12, 7, 9, 10)));
}

TEST(DueCheckTest, SnoozePastMidnightComesBackTheNextDay) {
    // A weekly Monday reminder at 23:00, snoozed on Monday at 23:58 for 5 minutes:
    // neither Tuesday's weekday nor the start time may hold it back at 00:03.
    Reminder item = DailyReminder("a", "2010-12-01", "23:00");
    item.IsEveryDay = false;
    item.IsEveryWeek = true;
    item.Weekdays = {std::chrono::Monday};
    item.LastTime = Hm(23, 58, 20);
    item.LastInterval = 5;
    item.SnoozeDate = testing::Ymd(2010, 12, 6);
    EXPECT_FALSE(IsItemDue(item, At(2010, 12, 6, 23, 59, 59)));
    EXPECT_FALSE(IsItemDue(item, At(2010, 12, 7, 0, 3, 19)));
    EXPECT_TRUE(IsItemDue(item, At(2010, 12, 7, 0, 3, 20)));

    // Snoozed again when it came back at 00:03 (before its 23:00 start): back at 00:08.
    Reminder again = item;
    again.LastTime = Hm(0, 3, 20);
    again.SnoozeDate = testing::Ymd(2010, 12, 7);
    EXPECT_FALSE(IsItemDue(again, At(2010, 12, 7, 0, 8, 19)));
    EXPECT_TRUE(IsItemDue(again, At(2010, 12, 7, 0, 8, 20)));
    // On later days the kept snooze delays the reminder as the file's snooze does.
    EXPECT_FALSE(IsItemDue(again, At(2010, 12, 13, 0, 9)));
    EXPECT_TRUE(IsItemDue(again, At(2010, 12, 13, 23, 0)));

    // A long snooze carries over whole days.
    item.LastInterval = 2000;  // 33 h 20 min
    EXPECT_FALSE(IsItemDue(item, At(2010, 12, 8, 9, 18, 19)));
    EXPECT_TRUE(IsItemDue(item, At(2010, 12, 8, 9, 18, 20)));

    // Read back from the file after a restart the day is unknown: the snooze is
    // over and the day's own rule applies.
    item.LastInterval = 5;
    item.SnoozeDate.reset();
    EXPECT_FALSE(IsItemDue(item, At(2010, 12, 13, 22, 59)));
    EXPECT_TRUE(IsItemDue(item, At(2010, 12, 13, 23, 0)));
    EXPECT_FALSE(IsItemDue(item, At(2010, 12, 14, 23, 0)));  // Tuesday
}

TEST(DueCheckTest, WeekdayFlagsMapMondayToSunday) {
    for (unsigned i = 0; i < 7; ++i) {
        Reminder item;
        item.Weekdays.insert(kWeekdayKeys[i].Weekday);
        for (unsigned day = 0; day < 7; ++day)  // 2010-12-06 .. 12
            EXPECT_EQ(IsWeekDayMatch(item, testing::Ymd(2010, 12, 6 + day)), day == i)
                << "flag " << i << " day " << day;
    }
}

// The main window's side of a pass, recorded.
struct FakeMain {
    ItemTable table;
    std::vector<std::string> deleteItems;
    std::vector<std::size_t> alerts;
    int refreshes = 0;
    bool alertOpen = false;
    std::function<void(std::size_t)> onAlert;

    CheckItemsHooks Hooks() {
        return {[this] { return alertOpen; },
                [this](std::size_t i) {
                    alerts.push_back(i);
                    if (onAlert) onAlert(i);
                },
                [this] { ++refreshes; }};
    }
};

TEST(DueCheckTest, PassShowsDueEntriesInOrderAndRemovesReleasesAfterTheLast) {
    FixedClock clock(At(2010, 12, 6, 9, 0, 5));
    FakeMain main;
    main.table = {DailyReminder("item_1", "2010-12-01", "09:00"),
                  DailyReminder("item_2", "2010-12-01", "10:00"),
                  DailyReminder("item_3", "2010-12-01", "08:00")};
    main.deleteItems = {"stale"};
    main.onAlert = [&](std::size_t i) {
        EXPECT_EQ(main.table.size(), 3u);  // the table does not shrink during alerts
        if (i == 0) AddDeleteItem(main.table, 0, main.deleteItems);
    };
    CheckItems(main.table, main.deleteItems, clock, main.Hooks());
    EXPECT_EQ(main.alerts, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(main.refreshes, 1);
    ASSERT_EQ(main.table.size(), 2u);
    EXPECT_EQ(main.table[0].ItemID, "item_2");
    EXPECT_EQ(main.deleteItems, std::vector<std::string>{"item_1"});  // "stale" emptied first
}

TEST(DueCheckTest, ClockIsReadAfreshForEachEntry) {
    FixedClock clock(At(2010, 12, 6, 9, 0, 5));
    FakeMain main;
    main.table = {DailyReminder("item_1", "2010-12-01", "09:00"),
                  DailyReminder("item_2", "2010-12-01", "09:05")};
    // The first alert stays open for six minutes: the second reminder became due
    // meanwhile and is shown in the same pass.
    main.onAlert = [&](std::size_t) { clock.Advance(std::chrono::minutes(6)); };
    CheckItems(main.table, main.deleteItems, clock, main.Hooks());
    EXPECT_EQ(main.alerts, (std::vector<std::size_t>{0, 1}));
}

TEST(DueCheckTest, PassEndsAtOnceWhileAnAlertIsOpen) {
    FixedClock clock(At(2010, 12, 6, 9, 0, 5));
    FakeMain main;
    main.table = {DailyReminder("item_1", "2010-12-01", "09:00")};
    main.alertOpen = true;
    main.deleteItems = {"item_1"};
    CheckItems(main.table, main.deleteItems, clock, main.Hooks());
    EXPECT_TRUE(main.alerts.empty());
    EXPECT_EQ(main.refreshes, 0);
    EXPECT_EQ(main.table.size(), 1u);  // the queue is not applied
}

TEST(DueCheckTest, QuietPassRefreshesNothing) {
    FixedClock clock(At(2010, 12, 6, 8, 0));
    FakeMain main;
    main.table = {DailyReminder("item_1", "2010-12-01", "09:00")};
    CheckItems(main.table, main.deleteItems, clock, main.Hooks());
    EXPECT_TRUE(main.alerts.empty());
    EXPECT_EQ(main.refreshes, 0);
}

}  // namespace
}  // namespace quillot
