// Reminders every month, every year and every year by the lunar calendar, through the
// table, the due rule, the alert decisions and System.ini.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/Alert.h"
#include "core/DataFile.h"
#include "core/DateCn.h"
#include "core/DueCheck.h"
#include "core/ReminderTable.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace quillot {
namespace {

using testing::At;
using testing::Hm;
using testing::TempDir;

// As the editor would keep it: the kind, and the old flags in the form written beside it.
Reminder CalendarReminder(std::string id, RepeatKind kind, std::string startDate) {
    // The weekly flag goes with no weekday, so a reader that knows only the flags finds no day to
    // fire on. The start date supplies the day that repeats, and the start time is 08:00 for each
    // reminder built here.
    Reminder reminder = testing::DailyReminder(std::move(id), std::move(startDate), "08:00");
    reminder.Repeat = kind;
    reminder.IsEveryDay = false;
    reminder.IsEveryWeek = true;
    return reminder;
}

// 中秋 (八月十五): 2023-09-29, 2024-09-17.
TEST(CalendarReminderDue, FiresOnItsDaysAtItsTime) {
    // The start date means something different for each kind: the lunar one repeats 八月十五, not 29
    // September; the yearly one falls back to 28 February in a common year; the monthly one uses
    // the last day of a month without a 31st.
    const Reminder lunar = CalendarReminder("a", RepeatKind::LunarYearly, "2023-09-29");
    const Reminder yearly = CalendarReminder("b", RepeatKind::Yearly, "2024-02-29");
    const Reminder monthly = CalendarReminder("c", RepeatKind::Monthly, "2024-01-31");
    Reminder released = lunar;
    released.ReleaseDate = "2024-09-17";
    // What a program knowing only the old keys makes of the same section.
    Reminder oldView = lunar;
    // nullopt stands for a missing RepeatKind key, which leaves the flags alone to decide.
    oldView.Repeat = ReadRepeatKind(RepeatFlagsOf(lunar), std::nullopt);

    struct Case {
        const char* what;
        // Held by reference, so the reminders have to outlive the table of cases, as the locals
        // above do.
        const Reminder& reminder;
        LocalDateTime now;
        bool due;
    };
    const Case cases[] = {
        {"lunar, on 中秋 at the time", lunar, At(2024, 9, 17, 8, 0, 5), true},
        {"lunar, on 中秋 before the time", lunar, At(2024, 9, 17, 7, 59, 55), false},
        {"lunar, the day before", lunar, At(2024, 9, 16, 9, 0), false},
        {"lunar, the day after", lunar, At(2024, 9, 18, 9, 0), false},
        {"lunar, on the Gregorian day of the start", lunar, At(2024, 9, 29, 9, 0), false},
        {"lunar, released for today", released, At(2024, 9, 17, 9, 0), false},
        {"lunar, old keys only", oldView, At(2024, 9, 17, 9, 0), false},
        {"29 February in a common year", yearly, At(2025, 2, 28, 8, 0), true},
        {"the day after it", yearly, At(2025, 3, 1, 8, 0), false},
        {"31st in April", monthly, At(2024, 4, 30, 8, 0), true},
        {"the day before it", monthly, At(2024, 4, 29, 8, 0), false},
        {"31st in May", monthly, At(2024, 5, 31, 8, 0), true},
        {"before the start date", monthly, At(2023, 12, 31, 8, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsReminderDue(c.reminder, c.now), c.due) << c.what;

    // The old keys alone never fire it on any day of a year.
    for (Date day = testing::Ymd(2024, 1, 1); day <= testing::Ymd(2024, 12, 31);
         day = Date{std::chrono::sys_days{day} + std::chrono::days{1}}) {
        // By 23:59 the 08:00 start has passed, so only the date can keep a day quiet. ASSERT stops
        // at the first wrong day instead of reporting up to 366 of them.
        ASSERT_FALSE(IsReminderDue(oldView, {day, Hm(23, 59)}));
    }
}

// Reminders reach the file through Write and come back through Load, so a test sees just what the
// file preserves. The fixture creates no file; the first Write does, and later ones add or replace
// the section of their own reminder.
class CalendarReminderFile : public ::testing::Test {
protected:
    void Write(const Reminder& reminder) {
        // A failed ASSERT_TRUE leaves Write alone; the calling test is marked failed but goes on.
        ASSERT_TRUE(IniFile(file_).update(
            [&](IniDocument& document) { WriteReminderSection(document, reminder); }));
    }
    LoadedSettings Load(LocalDateTime now) { return LoadSettings(file_, now, "/exe/传奇.mp3"); }

    TempDir dir_;
    std::filesystem::path file_ = dir_ / "System.ini";
};

TEST_F(CalendarReminderFile, StoredFormReadsBackAndKeepsTheOldKeysQuiet) {
    Write(CalendarReminder("item_1", RepeatKind::LunarYearly, "2023-09-29"));
    // Boxes of the old kinds left checked in the editor do not reach the file.
    Reminder yearly = CalendarReminder("item_2", RepeatKind::Yearly, "2024-02-29");
    // WriteReminderSection has to go by the kind here and store 0 for IsEveryDay and the weekdays,
    // or an old reader would fire this reminder daily.
    yearly.IsEveryDay = true;
    yearly.Weekdays = {std::chrono::Monday};
    Write(yearly);
    Write(CalendarReminder("item_3", RepeatKind::Monthly, "2024-01-31"));
    // Repeat is not set for this one: the flags and the weekday make it load as Weekly below,
    // without a RepeatKind key.
    Reminder weekly = testing::DailyReminder("item_4", "2024-01-01", "08:00");
    weekly.IsEveryDay = false;
    weekly.IsEveryWeek = true;
    weekly.Weekdays = {std::chrono::Friday};
    Write(weekly);

    const IniFile ini(file_);
    EXPECT_EQ(ini.readString("item_1", "RepeatKind", ""), "lunar-yearly");
    EXPECT_EQ(ini.readString("item_2", "RepeatKind", ""), "yearly");
    EXPECT_EQ(ini.readString("item_3", "RepeatKind", ""), "monthly");
    // Shows that the section exists; otherwise the default below could come from a missing section
    // rather than a missing key.
    EXPECT_FALSE(ini.readSection("item_4").empty());
    EXPECT_EQ(ini.readString("item_4", "RepeatKind", "absent"), "absent");
    for (const char* section : {"item_1", "item_2", "item_3"}) {
        EXPECT_EQ(ini.readString(section, "IsOnlyThisDay", ""), "0") << section;
        EXPECT_EQ(ini.readString(section, "IsEveryDay", ""), "0") << section;
        EXPECT_EQ(ini.readString(section, "IsEveryWeek", ""), "1") << section;
        for (const char* weekday : {"IsMonday", "IsTuesday", "IsWednesday", "IsThursday",
                                    "IsFriday", "IsSaturday", "IsSunday"})
            EXPECT_EQ(ini.readString(section, weekday, ""), "0") << section << " " << weekday;
    }
    // The new key follows the keys the old program knows.
    const std::vector<std::string> keys = ini.readSection("item_1");
    const auto at = [&](std::string_view key) { return std::find(keys.begin(), keys.end(), key); };
    // A missing key would give end(), which lies after every found position, and the order check
    // below would then pass wrongly.
    ASSERT_NE(at("RepeatKind"), keys.end());
    EXPECT_GT(at("RepeatKind"), at("IsSunday"));

    const LoadedSettings loaded = Load(At(2030, 1, 1, 7, 0));
    ASSERT_EQ(loaded.Reminders.size(), 4u);
    EXPECT_EQ(loaded.Reminders[0].Repeat, RepeatKind::LunarYearly);
    EXPECT_EQ(loaded.Reminders[1].Repeat, RepeatKind::Yearly);
    EXPECT_EQ(loaded.Reminders[2].Repeat, RepeatKind::Monthly);
    EXPECT_EQ(loaded.Reminders[3].Repeat, RepeatKind::Weekly);
    EXPECT_EQ(loaded.Reminders[3].Weekdays, WeekdaySet{std::chrono::Friday});

    // Saved again as another kind, the reminder loses the key.
    Reminder daily = loaded.Reminders[0];
    // Kind and flags are separate fields, so both are changed to agree before writing. The stored
    // section already has RepeatKind=lunar-yearly, which the write must remove: left behind, it
    // would contradict the daily flags at the next load.
    daily.Repeat = RepeatKind::Daily;
    daily.IsEveryWeek = false;
    daily.IsEveryDay = true;
    Write(daily);
    EXPECT_EQ(IniFile(file_).readString("item_1", "RepeatKind", "absent"), "absent");
    EXPECT_EQ(Load(At(2030, 1, 1, 7, 0)).Reminders[0].Repeat, RepeatKind::Daily);
}

// The end date is inclusive: on 2030-01-01 an end of 2029-12-31 is over, while 2030-01-01 still
// counts. Loading also erases the expired section from the file and reports the outcome in
// PruneStatus.
TEST_F(CalendarReminderFile, ExpiresAtLoadOnlyByItsEndDate) {
    Reminder ended = CalendarReminder("item_1", RepeatKind::Yearly, "2024-05-01");
    ended.EndDateFlag = true;
    ended.EndDate = "2029-12-31";
    Reminder endsToday = CalendarReminder("item_2", RepeatKind::LunarYearly, "2024-05-01");
    endsToday.EndDateFlag = true;
    endsToday.EndDate = "2030-01-01";
    Reminder noEnd = CalendarReminder("item_3", RepeatKind::LunarYearly, "1950-01-01");
    noEnd.EndDate = "1960-01-01";  // does not count without the flag
    for (const Reminder& reminder : {ended, endsToday, noEnd}) Write(reminder);

    const LoadedSettings loaded = Load(At(2030, 1, 1, 7, 0));
    EXPECT_TRUE(loaded.PruneStatus);
    ASSERT_EQ(loaded.Reminders.size(), 2u);
    EXPECT_EQ(loaded.Reminders[0].Id, "item_2");
    EXPECT_EQ(loaded.Reminders[1].Id, "item_3");
    // With other sections still readable, the default returned for item_1 means that its section
    // was erased, not that the file was lost.
    EXPECT_FALSE(IniFile(file_).readSections().empty());
    EXPECT_EQ(IniFile(file_).readString("item_1", "Topic", "erased"), "erased");
}

// A lunar birthday through two years with a fixed clock: it fires on its day, a snooze
// and a release for today work as for any reminder, it fires again the next year after a
// restart, and a release for ever ends it.
TEST_F(CalendarReminderFile, LunarBirthdayThroughAlertsAndRestarts) {
    Write(CalendarReminder("item_1", RepeatKind::LunarYearly, "2023-09-29"));
    // Due at 23:00, later than any time the clock is set to, so it never alerts; it shows that
    // releasing item_1 leaves other entries alone.
    Write(testing::DailyReminder("item_2", "2023-01-01", "23:00"));
    const Date midAutumn2030 = testing::Ymd(2030, 9, 12);
    // The code is month times 100 plus day, 815 for 八月十五; this guards the hand-written date.
    ASSERT_EQ(GetLunarCode(midAutumn2030), 815);

    // Already past 08:00, so the first empty pass is due to the date and not to the time.
    FixedClock clock(At(2030, 9, 11, 8, 0, 5));
    ReminderTable table = Load(clock.now()).Reminders;
    std::vector<std::string> deleteQueue;
    std::vector<std::size_t> alerts;
    // Plays the user's answer to an alert; it has to be set before the pass that is to raise one.
    std::function<void(std::size_t)> onAlert;
    // Captures by reference, so it sees the table that later reloads put in place. The answer is
    // applied between two calls of next(), while the pass is still running. The loop tests whether
    // the optional holds a value, so index 0 counts as an alert.
    const auto pass = [&] {
        alerts.clear();
        DuePass due(table, deleteQueue, clock);
        while (const auto i = due.next()) {
            alerts.push_back(*i);
            if (onAlert) onAlert(*i);
        }
        return alerts;
    };

    EXPECT_TRUE(pass().empty()) << "the day before";
    clock.set({midAutumn2030, Hm(7, 59, 55)});
    EXPECT_TRUE(pass().empty()) << "before its time";
    clock.set({midAutumn2030, Hm(8, 0, 5)});
    onAlert = [&](std::size_t i) {
        ASSERT_TRUE(ApplyAlertDecision(file_, table, table[i].Id, AlertDecision::Snooze, 5,
                                       clock.now(), deleteQueue));
    };
    // One alert only: the snooze set during the pass keeps that same pass from offering the
    // reminder again.
    EXPECT_EQ(pass(), std::vector<std::size_t>{0});
    clock.set({midAutumn2030, Hm(8, 5, 0)});
    EXPECT_TRUE(pass().empty()) << "snoozed until 08:05:05";
    clock.set({midAutumn2030, Hm(8, 5, 5)});
    onAlert = [&](std::size_t i) {
        ASSERT_TRUE(ApplyAlertDecision(file_, table, table[i].Id, AlertDecision::ReleaseToday, 5,
                                       clock.now(), deleteQueue));
    };
    EXPECT_EQ(pass(), std::vector<std::size_t>{0});
    clock.set({midAutumn2030, Hm(22, 0)});
    EXPECT_TRUE(pass().empty()) << "released for today";

    // A restart the next day and one on next year's 中秋 (2031-10-01).
    clock.set(At(2030, 9, 13, 9, 0));
    // Loading afresh discards the state in memory, so from here on only what the decisions wrote
    // to the file counts.
    table = Load(clock.now()).Reminders;
    ASSERT_EQ(table.size(), 2u);
    EXPECT_TRUE(pass().empty());
    const Date midAutumn2031 = testing::Ymd(2031, 10, 1);
    ASSERT_EQ(GetLunarCode(midAutumn2031), 815);
    clock.set({midAutumn2031, Hm(8, 0, 5)});
    // The release date stored in the file is 2030-09-12 and holds back that day only, so this
    // year's alert comes.
    table = Load(clock.now()).Reminders;
    onAlert = [&](std::size_t i) {
        ASSERT_TRUE(ApplyAlertDecision(file_, table, table[i].Id, AlertDecision::ReleaseForever, 5,
                                       clock.now(), deleteQueue));
    };
    EXPECT_EQ(pass(), std::vector<std::size_t>{0});
    // By the time the pass returns, the queued entry has left the table: the recorded index 0 was
    // item_1, and item_2 has moved into its place.
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].Id, "item_2");
    EXPECT_EQ(Load(clock.now()).Reminders.size(), 1u);
}

}  // namespace
}  // namespace quillot
