/*
 * Sends a Reminder through the text form of its section and back: WriteReminderSection fills an
 * IniDocument, and ReadReminder takes the fields out again. Some tests look at the written keys or
 * the serialized bytes, others parse the text anew through ReadBack and compare the result with
 * what was saved. Everything happens in memory, with fixed dates and a given clock, so no test
 * depends on a file or on the day it runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/DueCheck.h"
#include "core/ReminderKeys.h"
#include "core/ReminderTable.h"
#include "support/Fixtures.h"

namespace quillot {
namespace {

using namespace std::chrono;
using testing::At;
using testing::Ymd;

// Holds all seven keys, so that a test can also see the days that must be written as 0, not only
// the one that is set.
const char* const kWeekdayKeyNames[] = {"IsMonday", "IsTuesday",  "IsWednesday", "IsThursday",
                                        "IsFriday", "IsSaturday", "IsSunday"};

// Turns the daily fixture into a weekly one through its flags alone. Repeat stays as DailyReminder
// made it.
Reminder WeeklyReminder(WeekdaySet weekdays) {
    Reminder reminder = testing::DailyReminder("item_1", "2026-03-02", "08:00");
    reminder.IsEveryDay = false;
    reminder.IsEveryWeek = true;
    reminder.Weekdays = weekdays;
    return reminder;
}

// Serializes and parses again instead of reading the document directly, so values go through
// escaping and the trimming of blanks as they would in a file. The section must be named item_1;
// now gives the read its date and time.
Reminder ReadBack(const IniDocument& document, const LocalDateTime& now) {
    const IniDocument reparsed = IniDocument::parse(document.serialize());
    return ReadReminder(reparsed.reader("item_1"), "item_1", ReminderReadContext(now));
}

// Each weekday goes to its own key and comes back as the same day; 2026-03-02 is a Monday.
TEST(WeekdaySetKeys, EveryWeekdayRoundTripsThroughItsKey) {
    const struct {
        weekday day;
        const char* key;
        year_month_day date;
    } cases[] = {
        {Monday, "IsMonday", Ymd(2026, 3, 2)},       {Tuesday, "IsTuesday", Ymd(2026, 3, 3)},
        {Wednesday, "IsWednesday", Ymd(2026, 3, 4)}, {Thursday, "IsThursday", Ymd(2026, 3, 5)},
        {Friday, "IsFriday", Ymd(2026, 3, 6)},       {Saturday, "IsSaturday", Ymd(2026, 3, 7)},
        {Sunday, "IsSunday", Ymd(2026, 3, 8)},
    };
    for (const auto& c : cases) {
        IniDocument document;
        WriteReminderSection(document, WeeklyReminder({c.day}));
        // The fallback "absent" tells a key that was never written from one written as 0: the six
        // other days must be there with 0.
        for (const char* key : kWeekdayKeyNames)
            EXPECT_EQ(document.readString("item_1", key, "absent"),
                      key == std::string(c.key) ? "1" : "0")
                << c.key << " written, " << key << " read";

        const Reminder read = ReadBack(document, At(2026, 3, 2, 7, 0));
        EXPECT_EQ(read.Weekdays, WeekdaySet{c.day}) << c.key;
        // The dates run from Monday 2 March to Sunday 8 March, one for each weekday, so the
        // reminder must match one of them and refuse the other six.
        for (const auto& other : cases)
            EXPECT_EQ(IsWeekDayMatch(read, other.date), other.day == c.day)
                << c.key << " on " << other.key;
    }
}

TEST(WeekdaySetKeys, NoneAllAndSomeRoundTrip) {
    const WeekdaySet all{Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday};
    // The empty set is written as seven zeros and must come back empty, not as some default;
    // Monday with Sunday takes both ends of the week.
    for (const WeekdaySet weekdays : {WeekdaySet{}, all, WeekdaySet{Monday, Sunday}}) {
        IniDocument document;
        WriteReminderSection(document, WeeklyReminder(weekdays));
        EXPECT_EQ(ReadBack(document, At(2026, 3, 2, 7, 0)).Weekdays, weekdays);
    }
    EXPECT_TRUE(WeekdaySet{}.empty());
    EXPECT_FALSE(all.empty());
    // Sunday is one day whether it comes as 0 (C) or 7 (ISO).
    EXPECT_TRUE(WeekdaySet{weekday(7)}.contains(Sunday));
    EXPECT_EQ(WeekdaySet{weekday(0)}, WeekdaySet{weekday(7)});
}

// The file's bytes as the editor's save has always written them.
TEST(ReminderKeysWrite, SectionsAreWrittenByteForByte) {
    Reminder weekly = WeeklyReminder({Tuesday, Saturday});
    weekly.Topic = "周会";
    // Holds a real line feed and one backslash. They are written as \n and \\, and
    // ContentEscaped=1 tells the reader to undo that.
    weekly.Content = "第一行\n C:\\temp";
    // The leading blank is written as it stands, and LastTime is written with the same text as
    // StartTime.
    weekly.StartTime = " 9:05";
    weekly.EndDateFlag = true;
    weekly.EndDate = "2026-12-31";
    weekly.ReleaseDate = "2026-03-03";
    weekly.IsUseAlarmSound = true;
    weekly.Interval = 10;
    // Set in memory and also present in the document below, yet the expected text has no
    // SnoozeDate: a save ends a snooze.
    weekly.SnoozeDate = Ymd(2026, 3, 3);
    Reminder lunar = testing::DailyReminder("item_2", "2026-02-17", "08:00");
    // Expected in the file as IsEveryDay=0, IsEveryWeek=1 and seven weekday zeros, with
    // RepeatKind=lunar-yearly telling the real kind. Monday must not be written either.
    lunar.IsEveryDay = true;  // a box left checked: the calendar kind's form wins
    lunar.Weekdays = {Monday};
    lunar.Repeat = RepeatKind::LunarYearly;

    // The section starts with two keys that the weekly save has to remove: a plain weekly reminder
    // has no RepeatKind line, and a leftover "monthly" would contradict its flags.
    IniDocument document =
        IniDocument::parse("[item_1]\nRepeatKind=monthly\nSnoozeDate=2026-03-03\n");
    WriteReminderSection(document, weekly);
    WriteReminderSection(document, lunar);
    EXPECT_EQ(document.serialize(),
              "[item_1]\n"
              "Topic=周会\nContent=第一行\\n C:\\\\temp\nStartDate=2026-03-02\nStartTime= 9:05\n"
              "LastTime= 9:05\nEndDateFlag=1\nEndDate=2026-12-31\nReleaseDate=2026-03-03\n"
              "IsUseAlarmSound=1\nInterval=10\nIsOnlyThisDay=0\nIsEveryDay=0\nIsEveryWeek=1\n"
              "IsMonday=0\nIsTuesday=1\nIsWednesday=0\nIsThursday=0\nIsFriday=0\nIsSaturday=1\n"
              "IsSunday=0\nContentEscaped=1\n"
              "[item_2]\n"
              "Topic=topic\nContent=\nStartDate=2026-02-17\nStartTime=08:00\nLastTime=08:00\n"
              "EndDateFlag=0\nEndDate=2026-02-17\nReleaseDate=\nIsUseAlarmSound=0\nInterval=5\n"
              "IsOnlyThisDay=0\nIsEveryDay=0\nIsEveryWeek=1\nIsMonday=0\nIsTuesday=0\n"
              "IsWednesday=0\nIsThursday=0\nIsFriday=0\nIsSaturday=0\nIsSunday=0\n"
              "RepeatKind=lunar-yearly\nContentEscaped=1\n");
}

// What the save writes, the load reads back into the same reminder.
TEST(ReminderKeysRead, TheSaveReadsBackFieldByField) {
    Reminder saved = WeeklyReminder({Wednesday});
    saved.Topic = "开会";
    // A backslash, a carriage return and a line feed together: each has to survive the escaping
    // for Content to compare equal.
    saved.Content = "a\\b\r\nc";
    saved.StartTime = " 7:45";
    saved.EndDateFlag = true;
    saved.EndDate = "2027-01-01";
    saved.ReleaseDate = "2026-03-04";
    saved.IsUseAlarmSound = true;
    saved.Interval = 2000;
    IniDocument document;
    WriteReminderSection(document, saved);
    // The clock says 10:00, so the LastTime of 7:45 expected below can only come from the file,
    // not from the load's own time.
    const Reminder read = ReadBack(document, At(2026, 3, 5, 10, 0));
    EXPECT_EQ(read.Id, saved.Id);
    EXPECT_EQ(read.Topic, saved.Topic);
    EXPECT_EQ(read.Content, saved.Content);
    EXPECT_EQ(read.StartDate, saved.StartDate);
    EXPECT_EQ(read.StartTime, "7:45");  // values are read without surrounding blanks
    EXPECT_EQ(read.LastTime, testing::Hm(7, 45));
    EXPECT_EQ(read.EndDateFlag, saved.EndDateFlag);
    EXPECT_EQ(read.EndDate, saved.EndDate);
    EXPECT_EQ(read.ReleaseDate, saved.ReleaseDate);
    EXPECT_EQ(read.IsUseAlarmSound, saved.IsUseAlarmSound);
    EXPECT_EQ(read.Interval, 2000);
    // LastInterval is not set on the saved reminder here; after a load it starts out equal to
    // Interval.
    EXPECT_EQ(read.LastInterval, 2000);
    EXPECT_EQ(RepeatFlagsOf(read), RepeatFlagsOf(saved));
    EXPECT_EQ(read.Repeat, RepeatKind::Weekly);
    EXPECT_FALSE(read.SnoozeDate);
    EXPECT_TRUE(read.IsReadable);
}

}  // namespace
}  // namespace quillot
