/*
 * Runs loading, expiry, deletion and the list and calendar views of the reminder table, mostly
 * against a real System.ini in a temporary folder. LoadSettings reads the file for a given moment,
 * leaves expired reminders out of the table and erases their sections. The Id ties a table entry
 * to its section, so the tests compare lists of ids with lists of section names to see that both
 * sides changed together. Where a write must fail, the file is made read-only first and its text
 * compared afterwards.
 */
#include <gtest/gtest.h>

#include "core/ReminderTable.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace quillot {
namespace {

using testing::At;
using testing::Hm;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;
using testing::Ymd;

// The keys must end with a line feed, or the header of the next section would be glued to the last
// value.
std::string Section(const std::string& id, const std::string& keys) {
    return "[" + id + "]\n" + keys;
}

// Keeps the table's order, so comparing the result checks the order as well as which reminders are
// left.
std::vector<std::string> Ids(const ReminderTable& table) {
    std::vector<std::string> ids;
    for (const Reminder& reminder : table) ids.push_back(reminder.Id);
    return ids;
}

class LoadSettingsTest : public ::testing::Test {
protected:
    // Replaces the whole file before each load. The load may then rewrite it to erase expired
    // sections, so a test that looks at the result has to read the file again afterwards.
    LoadedSettings Load(const std::string& text, LocalDateTime now) {
        WriteText(file_, text);
        return LoadSettings(file_, now, "/exe/传奇.mp3");
    }
    TempDir dir_;
    // Must stay below dir_: members are initialized in the order they are declared, and this path
    // is built from the folder.
    std::filesystem::path file_ = dir_ / "System.ini";
};

TEST_F(LoadSettingsTest, MissingFileGivesEmptyTableAndDefaults) {
    // Calls LoadSettings directly, because the fixture's Load would create the file that has to be
    // missing here.
    const LoadedSettings loaded = LoadSettings(file_, At(2010, 12, 4, 9, 0), "/exe/传奇.mp3");
    EXPECT_TRUE(loaded.Reminders.empty());
    EXPECT_TRUE(loaded.EyeRestPictures.empty());
    EXPECT_EQ(loaded.Settings.EyeSightTime, 60);
    // With no music path in a file, the third argument of LoadSettings is used.
    EXPECT_EQ(loaded.Settings.MusicPath, "/exe/传奇.mp3");
    // Having nothing to erase counts as success, not as a failed prune.
    EXPECT_TRUE(loaded.PruneStatus);
    EXPECT_FALSE(std::filesystem::exists(file_));  // a load creates nothing
}

TEST_F(LoadSettingsTest, ExpiryKeepsTodayAndErasesThePastInOneRewrite) {
    const std::string once = "IsOnlyThisDay=1\nIsEveryDay=0\nIsEveryWeek=0\nEndDateFlag=0\n";
    const std::string daily = "IsOnlyThisDay=0\nIsEveryDay=1\nIsEveryWeek=0\n";
    const std::string weekly = "IsOnlyThisDay=0\nIsEveryDay=0\nIsEveryWeek=1\n";
    const std::string text =
        "; kept comment\n[SysSet]\nEyeSightTime=30\n" +
        Section("item_1", once + "StartDate=2010-12-03\nStartTime=08:00\n") +  // yesterday
        Section("item_2", once + "StartDate=2010-12-04\nStartTime=00:01\n") +  // today, past
        Section("item_3", daily + "StartDate=2010-01-01\nEndDateFlag=1\nEndDate=2010-12-03\n") +
        Section("item_4", daily + "StartDate=2010-01-01\nEndDateFlag=1\nEndDate=2010-12-04\n") +
        Section("item_5", daily + "StartDate=2010-01-01\nEndDateFlag=0\nEndDate=2001-01-01\n") +
        Section("item_6", weekly + "StartDate=2010-01-01\nEndDateFlag=1\nEndDate=2010-12-03\n") +
        Section("item_7", "Topic=no keys at all\n") +  // a one-day reminder of 1900-01-01
        Section("item_8", "IsOnlyThisDay=0\nStartDate=2010-01-01\n");  // pruning defaults: expired
    // The clock stands at 23:00, almost a day after item_2 was due at 00:01, and it is still kept:
    // expiry compares days, not times.
    const LoadedSettings loaded = Load(text, At(2010, 12, 4, 23, 0));

    // item_4 ends today and stays, while item_3 and item_6 ended yesterday and go. item_5 stays
    // although its end date is in 2001, because EndDateFlag=0 makes that date meaningless.
    EXPECT_EQ(Ids(loaded.Reminders), (std::vector<std::string>{"item_2", "item_4", "item_5"}));
    EXPECT_TRUE(loaded.PruneStatus);
    EXPECT_EQ(loaded.Settings.EyeSightTime, 30);
    const std::string after = ReadText(file_);
    // The remaining sections keep their names and order; nothing is renumbered to close the gaps.
    EXPECT_EQ(IniFile(file_).readSections(),
              (std::vector<std::string>{"SysSet", "item_2", "item_4", "item_5"}));
    // The rewrite takes out sections only, so a comment in the file outlives it.
    EXPECT_NE(after.find("; kept comment"), std::string::npos);

    // The daily reminder is kept on its end date and erased from the day after.
    EXPECT_EQ(Ids(Load(after, At(2010, 12, 5, 0, 0)).Reminders),
              (std::vector<std::string>{"item_5"}));
}

// A file large enough to be read in two halves on two threads gives what one pass
// gives: every kept reminder once, in file order, with its own fields, and the expired
// ones of both halves erased in the one rewrite.
TEST_F(LoadSettingsTest, LargeFileReadInHalvesKeepsFileOrderAndPrunesBothHalves) {
    // Each section takes about 112 bytes, which makes the file a little over 3 MB.
    constexpr int kCount = 30000;
    std::string text = "[SysSet]\nEyeSightTime=30\n";
    std::vector<std::string> kept;
    std::vector<std::string> expected;
    for (int i = 1; i <= kCount; ++i) {
        const std::string id = "item_" + std::to_string(i);
        // Every 997th reminder is one of yesterday, spread over both halves.
        const bool expired = i % 997 == 0;
        text += Section(id, "Topic=提醒 " + std::to_string(i) +
                                "\nIsOnlyThisDay=1\nIsEveryDay=0\nIsEveryWeek=0\nStartDate=" +
                                (expired ? "2010-12-03" : "2010-12-04") + "\nStartTime=09:30\n");
        // Of the 30000 reminders 30 are expired, from item_997 to item_29910, which leaves 29970
        // in both lists.
        if (!expired) {
            kept.push_back(id);
            expected.push_back("提醒 " + std::to_string(i));
        }
    }
    const LoadedSettings loaded = Load(text, At(2010, 12, 4, 9, 0));

    // Joining the halves in the wrong order, or losing or repeating a reminder where they meet,
    // would show here.
    EXPECT_EQ(Ids(loaded.Reminders), kept);
    std::vector<std::string> topics;
    for (const Reminder& reminder : loaded.Reminders) topics.push_back(reminder.Topic);
    // Topics are compared apart from the ids, to catch an entry that has the right name but
    // another one's fields.
    EXPECT_EQ(topics, expected);
    EXPECT_TRUE(loaded.PruneStatus);
    std::vector<std::string> sectionsAfter{"SysSet"};
    sectionsAfter.insert(sectionsAfter.end(), kept.begin(), kept.end());
    EXPECT_EQ(IniFile(file_).readSections(), sectionsAfter);
}

TEST_F(LoadSettingsTest, FieldPassUsesItsOwnDefaults) {
    // The reminder is daily and has no end, so it outlives the expiry check although it started
    // three days earlier. The keys left out are the ones whose defaults are tested.
    const LoadedSettings loaded = Load(
        "[item_1]\nIsOnlyThisDay=0\nIsEveryDay=1\nEndDateFlag=0\nStartDate=2010-12-01\n"
        "StartTime=08:30\n",
        At(2010, 12, 4, 14, 27, 55));
    // Stops the test when the table is empty, since the next line takes its first entry.
    ASSERT_EQ(loaded.Reminders.size(), 1u);
    const Reminder& reminder = loaded.Reminders[0];
    EXPECT_EQ(reminder.Topic, "No topic");
    EXPECT_EQ(reminder.Content, "No content");
    // Not the StartTime of 08:30: without a LastTime key the clock's 14:27:55 is used and its
    // seconds are dropped.
    EXPECT_EQ(reminder.LastTime, Hm(14, 27));  // the load's time, to the minute
    // A missing end date becomes the day of the load.
    EXPECT_EQ(reminder.EndDate, "2010-12-04");
    EXPECT_FALSE(reminder.EndDateFlag);
    EXPECT_FALSE(reminder.IsUseAlarmSound);
    EXPECT_EQ(reminder.Interval, 5);
    EXPECT_EQ(reminder.LastInterval, 5);
    EXPECT_FALSE(reminder.IsEveryWeek);
    EXPECT_TRUE(reminder.IsEveryDay);
    EXPECT_EQ(reminder.ReleaseDate, "");
    EXPECT_TRUE(reminder.IsReadable);
}

TEST_F(LoadSettingsTest, FullSectionReadsBackEveryField) {
    // The end date lies after the clock's day, so expiry leaves this reminder alone. LastTime
    // differs from StartTime on purpose, to show that each is read from its own key.
    const LoadedSettings loaded = Load(
        "[item_4]\nTopic=开会\nContentEscaped=1\nContent=第一行\\n第二行\nStartDate=2010-12-"
        "03\nStartTime= 9:30\n"
        "LastTime=09:41\nEndDateFlag=1\nEndDate=2011-01-01\nReleaseDate=2010-12-03\n"
        "IsUseAlarmSound=1\nInterval=10\nIsOnlyThisDay=0\nIsEveryDay=0\nIsEveryWeek=1\n"
        "IsMonday=1\nIsTuesday=0\nIsWednesday=1\nIsThursday=0\nIsFriday=1\nIsSaturday=0\n"
        "IsSunday=1\n"
        "[ScenePic]\nScenePath0=/pics/a.jpg\nScenePath1=/pics/b.jpg\n",
        At(2010, 12, 4, 9, 0));
    ASSERT_EQ(loaded.Reminders.size(), 1u);
    const Reminder& reminder = loaded.Reminders[0];
    EXPECT_EQ(reminder.Topic, "开会");
    // The file holds a backslash and an n, which become a line feed because ContentEscaped=1 is
    // set.
    EXPECT_EQ(reminder.Content, "第一行\n第二行");
    EXPECT_EQ(reminder.StartTime, "9:30");  // values are read without surrounding blanks
    EXPECT_EQ(reminder.LastTime, Hm(9, 41));
    EXPECT_EQ(reminder.Interval, 10);
    EXPECT_EQ(reminder.LastInterval, 10);
    EXPECT_EQ(reminder.ReleaseDate, "2010-12-03");
    EXPECT_TRUE(reminder.IsUseAlarmSound && reminder.EndDateFlag && reminder.IsEveryWeek);
    EXPECT_EQ(reminder.Weekdays, (WeekdaySet{std::chrono::Monday, std::chrono::Wednesday,
                                             std::chrono::Friday, std::chrono::Sunday}));
    // The pictures come in the order of their numbers, starting at ScenePath0.
    EXPECT_EQ(loaded.EyeRestPictures, (std::vector<std::string>{"/pics/a.jpg", "/pics/b.jpg"}));
}

TEST_F(LoadSettingsTest, UnreadableDatesKeepTheReminderUntouched) {
    const std::string text =
        "[item_1]\nTopic=bad date\nIsOnlyThisDay=1\nStartDate=03/12/2010\nStartTime=08:00\n"
        "[item_2]\nTopic=bad time\nIsOnlyThisDay=0\nIsEveryDay=1\nEndDateFlag=0\n"
        "StartDate=2010-01-01\nStartTime=8h30\nLastTime=8h30\n";
    // A start that cannot be parsed cannot be called past, so item_1 is not erased as an expired
    // one-day reminder. In item_2 the date is good and only the times are not, which is enough to
    // make it unreadable.
    const LoadedSettings loaded = Load(text, At(2010, 12, 4, 9, 0));
    ASSERT_EQ(Ids(loaded.Reminders), (std::vector<std::string>{"item_1", "item_2"}));
    EXPECT_FALSE(loaded.Reminders[0].IsReadable);
    EXPECT_FALSE(loaded.Reminders[1].IsReadable);
    EXPECT_EQ(loaded.Reminders[0].StartDate, "03/12/2010");  // listed as it stands
    // Comparing the whole text also shows that the bad values were not replaced by defaults.
    EXPECT_EQ(ReadText(file_), text);                        // nothing rewritten
}

TEST_F(LoadSettingsTest, FailedPruneIsReportedAndTheFileStaysWhole) {
    const std::string text =
        "[item_1]\nIsOnlyThisDay=1\nIsEveryDay=0\nIsEveryWeek=0\nStartDate=2010-12-01\n"
        "[item_2]\nIsOnlyThisDay=1\nIsEveryDay=0\nIsEveryWeek=0\nStartDate=2010-12-04\n";
    WriteText(file_, text);
    // Taking away the write permission makes the erasing of item_1 fail while the file can still
    // be read. It has to follow WriteText, which needs to write; for the same reason the fixture's
    // Load is not used here.
    std::filesystem::permissions(file_, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
    const LoadedSettings loaded = LoadSettings(file_, At(2010, 12, 4, 9, 0), "");
    EXPECT_FALSE(loaded.PruneStatus);
    EXPECT_FALSE(loaded.PruneStatus.error.empty());
    // The expired item_1 is left out of the table even though its section could not be erased. The
    // file still holds it, so the next load meets it again.
    EXPECT_EQ(Ids(loaded.Reminders), std::vector<std::string>{"item_2"});
    EXPECT_EQ(ReadText(file_), text);
}

TEST(ReminderTableTest, RemovalsKeepTheOrderOfTheRest) {
    ReminderTable table(3);
    table[0].Id = "item_1";
    table[1].Id = "item_2";
    table[2].Id = "item_3";
    RemoveReminder(table, 1);
    EXPECT_EQ(Ids(table), (std::vector<std::string>{"item_1", "item_3"}));
    RemoveReminder(table, 5);  // out of range: nothing
    EXPECT_EQ(table.size(), 2u);
}

// The queue holds ids, not positions, so entries that move up during the removal are still found.
// Positions 1 and 3 queue item_2 and item_3; once the first item_2 is gone, item_3 sits at
// position 2 and is removed by its name. One queued id takes out one entry, so the second item_2
// stays.
TEST(ReminderTableTest, QueueRemovesFirstMatchAndIgnoresMissing) {
    ReminderTable table(4);
    const char* ids[] = {"item_1", "item_2", "item_2", "item_3"};
    for (int i = 0; i < 4; ++i) table[i].Id = ids[i];
    std::vector<std::string> queue;
    AddToDeleteQueue(table, 1, queue);
    AddToDeleteQueue(table, 3, queue);
    AddToDeleteQueue(table, 9, queue);  // no such entry: nothing queued
    // An id that no entry has is skipped and does not stop the rest of the queue.
    queue.push_back("item_gone");
    ApplyDeleteQueue(table, queue);
    EXPECT_EQ(Ids(table), (std::vector<std::string>{"item_1", "item_2"}));
}

TEST(ReminderTableTest, DeleteOneAndAllChangeFileAndTable) {
    TempDir dir;
    const auto file = dir / "System.ini";
    WriteText(file,
              "[item_1]\nTopic=a\n[item_2]\nTopic=b\n[item_3]\nTopic=c\n[SysSet]\nIsUseScene=1\n");
    // The table is built by hand with nothing but ids, which is enough here because the sections
    // have no UID either.
    ReminderTable table(3);
    table[0].Id = "item_1";
    table[1].Id = "item_2";
    table[2].Id = "item_3";

    ASSERT_TRUE(DeleteReminder(file, table, "item_2"));
    EXPECT_EQ(Ids(table), (std::vector<std::string>{"item_1", "item_3"}));
    EXPECT_EQ(IniFile(file).readSections(),
              (std::vector<std::string>{"item_1", "item_3", "SysSet"}));

    // Takes the ids to erase from the list it is given, so SysSet, which is not a reminder, keeps
    // its section.
    ASSERT_TRUE(DeleteAllReminders(file, table, {"item_1", "item_3"}));
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(IniFile(file).readSections(), std::vector<std::string>{"SysSet"});

    const std::string before = ReadText(file);
    ASSERT_TRUE(DeleteAllReminders(file, table, {}));  // empty list: nothing erased
    EXPECT_EQ(ReadText(file), before);
}

// The table may only change once the file has: if an entry vanished after a failed write, the list
// would hide a reminder that comes back at the next load.
TEST(ReminderTableTest, FailedDeleteLeavesTheTable) {
    TempDir dir;
    const auto file = dir / "System.ini";
    const std::string text = "[item_1]\nTopic=a\n";
    WriteText(file, text);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    ReminderTable table(1);
    table[0].Id = "item_1";
    EXPECT_FALSE(DeleteReminder(file, table, "item_1"));
    EXPECT_FALSE(DeleteAllReminders(file, table, {"item_1"}));
    // Checked after both calls, so neither the single delete nor the delete of all may have
    // dropped the entry.
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(ReadText(file), text);
}

TEST(ReminderTableTest, ListTextJoinsDateAndTime) {
    Reminder reminder;
    reminder.StartDate = "2010-12-03";
    reminder.StartTime = "08:30";
    // The old kinds keep their start, whatever the day.
    for (const RepeatKind kind : {RepeatKind::Once, RepeatKind::Daily, RepeatKind::Weekly}) {
        // Only Repeat changes, and the day asked for is months after the start. A daily reminder
        // shown by its next day would give 2011-05-01 here.
        reminder.Repeat = kind;
        EXPECT_EQ(ReminderStartText(reminder, Ymd(2011, 5, 1)), "2010-12-03 08:30");
    }
}

// The calendar kinds show the day they fire next.
TEST(ReminderTableTest, ListTextOfACalendarKindIsItsNextDay) {
    // One row is a reminder's start and last release, the day the list is shown on, and the text
    // expected; what only names the row in a failure.
    struct Case {
        const char* what;
        RepeatKind kind;
        const char* start;
        std::chrono::year_month_day today;
        const char* released;
        const char* expected;
    };
    // A monthly reminder of the 31st falls on 30 April, but on 31 May again: each month is worked
    // out from the start date, not from the shortened day before it. On its own day it shows
    // today, unless ReleaseDate is that same day, in which case the next one, 30 June, is shown.
    // In the last row no next day is found, so the start date stands in for it.
    const Case cases[] = {
        {"monthly, the 31st in April", RepeatKind::Monthly, "2024-01-31", Ymd(2024, 4, 2), "",
         "2024-04-30 08:30"},
        {"monthly, on its day", RepeatKind::Monthly, "2024-01-31", Ymd(2024, 5, 31), "",
         "2024-05-31 08:30"},
        {"monthly, released today", RepeatKind::Monthly, "2024-01-31", Ymd(2024, 5, 31),
         "2024-05-31", "2024-06-30 08:30"},
        {"monthly, an older release does not count", RepeatKind::Monthly, "2024-01-31",
         Ymd(2024, 5, 31), "2024-04-30", "2024-05-31 08:30"},
        {"yearly, 29 February in a common year", RepeatKind::Yearly, "2024-02-29", Ymd(2024, 3, 1),
         "", "2025-02-28 08:30"},
        {"before its start date", RepeatKind::Yearly, "2030-06-01", Ymd(2024, 3, 1), "",
         "2030-06-01 08:30"},
        // 中秋 2024-09-17, 2025-10-06.
        {"lunar yearly", RepeatKind::LunarYearly, "2023-09-29", Ymd(2024, 9, 18), "",
         "2025-10-06 08:30"},
        {"lunar yearly past 2100", RepeatKind::LunarYearly, "2023-09-29", Ymd(2100, 12, 1), "",
         "2023-09-29 08:30"},
    };
    for (const Case& c : cases) {
        Reminder reminder;
        reminder.StartDate = c.start;
        reminder.StartTime = "08:30";
        // The repeat flags are left alone, so the text depends on Repeat and not on them.
        reminder.Repeat = c.kind;
        reminder.ReleaseDate = c.released;
        EXPECT_EQ(ReminderStartText(reminder, c.today), c.expected) << c.what;
    }
}

// What the calendar marks: each entry's days as the due rule reads its flags, with the
// end date only where it applies.
TEST(ReminderTableTest, CalendarSeesEveryReadableEntryWithItsDays) {
    // Each entry starts with an end date that is switched on, so a missing lastDay below means
    // that the date was deliberately left out.
    auto entry = [](std::string topic, std::string start) {
        Reminder reminder;
        reminder.Topic = std::move(topic);
        reminder.StartDate = std::move(start);
        reminder.StartTime = "08:00";
        reminder.EndDate = "2026-03-31";
        reminder.EndDateFlag = true;
        return reminder;
    };
    // A one-day reminder has no last day, even with its end date switched on.
    Reminder once = entry("一天", "2026-03-02");
    once.IsOnlyThisDay = true;
    Reminder weekly = entry("每周", "2026-03-02");
    weekly.IsEveryWeek = true;
    weekly.Weekdays = {std::chrono::Monday, std::chrono::Sunday};
    // With no repeat flag set, the entry counts as daily. Its EndDate is still filled in, but the
    // flag is off, so it must not appear as a last day.
    Reminder noFlags = entry("无标志", "2026-03-02");
    noFlags.EndDateFlag = false;
    // Has the weekly flag and a lunar kind at once, the form in which a save writes the calendar
    // kinds. Repeat decides, and the weekday set stays empty.
    Reminder lunar = entry("农历", "2026-03-02");
    lunar.IsEveryWeek = true;
    lunar.Repeat = RepeatKind::LunarYearly;
    // 30 February does not exist. IsReadable is cleared by hand, because no load runs here to find
    // that out.
    Reminder unreadable = entry("坏", "2026-02-30");
    unreadable.IsReadable = false;

    // The unreadable entry stands before the lunar one, so leaving it out must close the gap: five
    // go in, four come out, and the lunar one moves from place 4 to 3.
    const std::vector<CalendarReminder> seen =
        CalendarRemindersOf({once, weekly, noFlags, unreadable, lunar});
    // Must hold before the loop below, which uses the size of seen to index the four expected
    // rows.
    ASSERT_EQ(seen.size(), 4u);
    const struct {
        RepeatKind kind;
        WeekdaySet weekdays;
        std::optional<std::chrono::year_month_day> lastDay;
        const char* topic;
    } expected[] = {
        {RepeatKind::Once, {}, std::nullopt, "一天"},
        {RepeatKind::Weekly, {std::chrono::Monday, std::chrono::Sunday}, Ymd(2026, 3, 31), "每周"},
        {RepeatKind::Daily, {}, std::nullopt, "无标志"},
        {RepeatKind::LunarYearly, {}, Ymd(2026, 3, 31), "农历"},
    };
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].recurrence.Kind, expected[i].kind) << i;
        EXPECT_EQ(seen[i].recurrence.Start, Ymd(2026, 3, 2)) << i;
        EXPECT_EQ(seen[i].recurrence.Weekdays, expected[i].weekdays) << i;
        EXPECT_EQ(seen[i].lastDay, expected[i].lastDay) << i;
        EXPECT_EQ(seen[i].topic, expected[i].topic) << i;
    }
}

}  // namespace
}  // namespace quillot
