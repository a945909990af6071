/*
 * Follows a reminder through the editor: the controls are checked, saved to the table and to the
 * ini file, and turned back into controls. ReminderInput holds the controls, ReminderTable the
 * reminders in memory, and System.ini in a temporary directory their stored form. SaveReminder
 * adds a reminder when the Id passed to it is empty, and otherwise changes the one with that Id.
 * The saving tests compare memory and file, because the two must agree after a success and both
 * stay as they were after a failure.
 */
#include <gtest/gtest.h>

#include "core/DueCheck.h"
#include "core/ReminderEditor.h"
#include "core/Text.h"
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

// A fixed day stands for today, so the results do not depend on the clock.
const auto kToday = Ymd(2010, 12, 6);

// An input that passes the checks on kToday, for tests to change from. Fields not set here keep
// the defaults of ReminderInput; the interval of 5 expected after a modification comes from there.
ReminderInput ValidInput() {
    ReminderInput input;
    input.Topic = "开会";
    input.StartDate = kToday;
    input.EndDate = kToday;
    input.StartTimeText = "08:30";
    return input;
}

// CheckReminderInput returns the message of the first rule broken, or nothing. The case with both
// a bad time and an empty topic pins the order: the time message must come back, so the time is
// looked at before the topic.
TEST(ReminderEditorTest, ChecksRunInOrderAndStopAtTheFirstFailure) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer. Each one changes a
        // fresh ValidInput, so nothing carries over from one case to the next.
        void (*change)(ReminderInput&);
        std::optional<std::string> message;
    } cases[] = {
        {"valid", [](ReminderInput&) {}, std::nullopt},
        {"24:00", [](ReminderInput& i) { i.StartTimeText = "24:00"; }, "开始时间输入错误!"},
        {"12:60", [](ReminderInput& i) { i.StartTimeText = "12:60"; }, "开始时间输入错误!"},
        {"bad time and no topic",
         [](ReminderInput& i) {
             // A blank as the second hour digit is an error, while the blank first digit of "
             // 9:30" below is accepted.
             i.StartTimeText = "1 :30";
             i.Topic = "";
         },
         "开始时间输入错误!"},
        {"blank hour digit", [](ReminderInput& i) { i.StartTimeText = " 9:30"; }, std::nullopt},
        {"blanks-only topic", [](ReminderInput& i) { i.Topic = " \t "; }, "请输入主题!"},
        {"100 units", [](ReminderInput& i) { i.Topic = "  " + std::string(100, 'x') + " "; },
         std::nullopt},
        {"101 units", [](ReminderInput& i) { i.Topic = std::string(101, 'x'); },
         "主题不能超过50个汉字长度!"},
        {"yesterday", [](ReminderInput& i) { i.StartDate = Ymd(2010, 12, 5); },
         "提醒截止日期不能小于当期系统日期!"},
        {"end equals start",
         [](ReminderInput& i) {
             // An end date equal to the start passes and one a day earlier fails. EndDate counts
             // only while EndDateFlag is set: without the flag even 2001-01-01 raises no message.
             i.EndDateFlag = true;
             i.EndDate = i.StartDate;
         },
         std::nullopt},
        {"end before start",
         [](ReminderInput& i) {
             i.EndDateFlag = true;
             i.EndDate = Ymd(2010, 12, 5);
         },
         "提醒截止日期必须大于开始日期!"},
        {"end before start without the flag", [](ReminderInput& i) { i.EndDate = Ymd(2001, 1, 1); },
         std::nullopt},
        {"lunar yearly on the tables' last day",
         [](ReminderInput& i) {
             // The lunar kind needs a start date inside the lunar tables, and 2100-12-31 is the
             // last that passes. The next day is refused for this kind but accepted for the yearly
             // one, which does not use the tables.
             i.IsEveryLunarYear = true;
             i.StartDate = i.EndDate = Ymd(2100, 12, 31);
         },
         std::nullopt},
        {"lunar yearly past the tables",
         [](ReminderInput& i) {
             i.IsEveryLunarYear = true;
             i.StartDate = i.EndDate = Ymd(2101, 1, 1);
         },
         "农历提醒的开始日期必须在1901年至2100年之间!"},
        {"lunar yearly past the tables and yesterday's start comes first",
         [](ReminderInput& i) {
             i.IsEveryLunarYear = true;
             i.StartDate = Ymd(2010, 12, 5);
         },
         "提醒截止日期不能小于当期系统日期!"},
        {"yearly past the lunar tables",
         [](ReminderInput& i) {
             i.IsEveryYear = true;
             i.StartDate = i.EndDate = Ymd(2101, 1, 1);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        ReminderInput input = ValidInput();
        c.change(input);
        EXPECT_EQ(CheckReminderInput(input, kToday), c.message) << c.what;
    }
    // The limit is 100 units, counted after the blanks at the ends are trimmed. A Chinese
    // character is one unit however many bytes it takes, so 100 of them pass and the 101st brings
    // the message.
    ReminderInput chinese = ValidInput();
    chinese.Topic.clear();
    for (int i = 0; i < 100; ++i) chinese.Topic += "汉";
    EXPECT_EQ(CheckReminderInput(chinese, kToday), std::nullopt);
    chinese.Topic += "字";
    EXPECT_EQ(CheckReminderInput(chinese, kToday), "主题不能超过50个汉字长度!");
}

// SavedTopic turns a CRLF pair, a lone LF and a lone CR into one blank each, then trims the ends,
// so the blank and the break after "d" both disappear. Content is treated differently and keeps
// its line breaks through a save.
TEST(ReminderEditorTest, PastedLineBreaksInTheTopicBecomeBlanks) {
    EXPECT_EQ(SavedTopic("  a\r\nb\nc\rd \n"), "a b c d");
    TempDir dir;
    const auto file = dir / "System.ini";
    ReminderTable table;
    ReminderInput input = ValidInput();
    input.Topic = "第一行\n第二行";
    ASSERT_TRUE(SaveReminder(file, table, input, "").Status);
    EXPECT_EQ(table[0].Topic, "第一行 第二行");
    EXPECT_EQ(IniFile(file).readString("item_1", "Topic", ""), "第一行 第二行");
}

// NormalizeRepeatKind falls back to the one-day box only when no repeat box is checked. A checked
// weekly or calendar box must leave it clear, or the reminder would have two kinds at once.
TEST(ReminderEditorTest, NoRepeatBoxMeansOneDay) {
    ReminderInput input = ValidInput();
    input.IsOnlyThisDay = false;
    NormalizeRepeatKind(input);
    EXPECT_TRUE(input.IsOnlyThisDay);
    // The call above has just set this box, so it is cleared again before the weekly case.
    input.IsOnlyThisDay = false;
    input.IsEveryWeek = true;  // a weekly reminder without weekdays stays as it is
    NormalizeRepeatKind(input);
    EXPECT_FALSE(input.IsOnlyThisDay);
    // The pointer to member picks the box to check, and a new input in each turn keeps the
    // previous turn's box from staying checked.
    for (bool ReminderInput::*box : {&ReminderInput::IsEveryMonth, &ReminderInput::IsEveryYear,
                                     &ReminderInput::IsEveryLunarYear}) {
        ReminderInput calendar = ValidInput();
        calendar.IsOnlyThisDay = false;
        calendar.*box = true;
        NormalizeRepeatKind(calendar);
        EXPECT_FALSE(calendar.IsOnlyThisDay);
    }
}

TEST(ReminderEditorTest, RepeatBoxesChooseTheKind) {
    struct Case {
        bool ReminderInput::*box;
        RepeatKind kind;
    } cases[] = {
        {&ReminderInput::IsOnlyThisDay, RepeatKind::Once},
        {&ReminderInput::IsEveryDay, RepeatKind::Daily},
        {&ReminderInput::IsEveryWeek, RepeatKind::Weekly},
        {&ReminderInput::IsEveryMonth, RepeatKind::Monthly},
        {&ReminderInput::IsEveryYear, RepeatKind::Yearly},
        {&ReminderInput::IsEveryLunarYear, RepeatKind::LunarYearly},
    };
    for (const Case& c : cases) {
        ReminderInput input = ValidInput();
        // Cleared so that the case's box is the only one checked; the Once case sets it again on
        // the next line.
        input.IsOnlyThisDay = false;
        input.*c.box = true;
        EXPECT_EQ(ChosenRepeatKind(input), c.kind);
    }
    // No box at all means Once, which agrees with NormalizeRepeatKind setting the one-day box for
    // such an input.
    ReminderInput none = ValidInput();
    none.IsOnlyThisDay = false;
    EXPECT_EQ(ChosenRepeatKind(none), RepeatKind::Once);
}

// The lunar date shows for the lunar kind only, and follows the start date.
TEST(ReminderEditorTest, LunarDateTextBesideTheStartDate) {
    ReminderInput input = ValidInput();
    input.StartDate = Ymd(2024, 9, 17);
    EXPECT_EQ(EditorLunarDateText(input), "");
    input.IsOnlyThisDay = false;
    // A yearly reminder repeats by the Gregorian date, so it shows no lunar text even though the
    // start date has one.
    input.IsEveryYear = true;
    EXPECT_EQ(EditorLunarDateText(input), "");
    input.IsEveryYear = false;
    input.IsEveryLunarYear = true;
    EXPECT_EQ(EditorLunarDateText(input), "农历 八月十五");
    // This day lies in the leap second month of 2023, and the text must say so with 闰 in front of
    // the month.
    input.StartDate = Ymd(2023, 3, 22);
    EXPECT_EQ(EditorLunarDateText(input), "农历 闰二月初一");
    // The first day past the lunar tables gives an empty text.
    input.StartDate = Ymd(2101, 1, 1);
    EXPECT_EQ(EditorLunarDateText(input), "");
}

TEST(ReminderEditorTest, AddAppendsWithTheNextReminderIdAndWritesEveryKey) {
    TempDir dir;
    const auto file = dir / "System.ini";
    ReminderTable table;
    ReminderInput input = ValidInput();
    input.Topic = "  周会  ";
    input.Content = "议程\n第二项  ";
    input.StartTimeText = " 9:30";
    input.Interval = 10;

    SaveReminderResult result = SaveReminder(file, table, input, "");
    ASSERT_TRUE(result.Status);
    EXPECT_EQ(result.ReminderId, "item_1");
    EXPECT_TRUE(result.Added);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].Topic, "周会");
    EXPECT_EQ(table[0].Content, "议程\n第二项");
    // A new reminder's running state starts from its own settings: LastTime is the start time,
    // 09:30, and LastInterval the chosen interval, 10.
    EXPECT_EQ(table[0].LastTime, Hm(9, 30));
    EXPECT_EQ(table[0].LastInterval, 10);

    const IniFile ini(file);
    EXPECT_EQ(ini.readString("item_1", "StartTime", ""), "9:30");  // blank not kept by the reader
    // The default "absent" tells a missing key from an empty one: ReleaseDate must be written
    // although it has no value yet.
    EXPECT_EQ(ini.readString("item_1", "ReleaseDate", "absent"), "");
    // The end date is stored even though EndDateFlag is not set.
    EXPECT_EQ(ini.readString("item_1", "EndDate", ""), "2010-12-06");
    EXPECT_EQ(ini.readInteger("item_1", "Interval", 0), 10);

    // Adds a section to the file without telling the table, which still holds one reminder. The
    // next Id is item_8, so the numbering follows the sections of the file and not the size of the
    // table, which would have given item_2.
    WriteText(file, ReadText(file) + "[item_7]\nIsOnlyThisDay=1\nStartDate=2010-12-06\n");
    EXPECT_EQ(SaveReminder(file, table, input, "").ReminderId, "item_8");
}

// Saving over an existing reminder keeps its Id, its index in the table and the order of the
// sections. The middle one of three is changed, so an entry moved to either end would be noticed.
TEST(ReminderEditorTest, ModifyKeepsSectionAndPlaceAndCancelsSnoozeAndRelease) {
    TempDir dir;
    const auto file = dir / "System.ini";
    ReminderTable table;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SaveReminder(file, table, ValidInput(), "").Status);
    // Puts the entry in a released and snoozed state. The release date is written to the file as
    // well, since the save has to clear both copies.
    table[1].ReleaseDate = "2010-12-06";
    table[1].LastTime = Hm(8, 41, 3);
    table[1].LastInterval = 30;
    ASSERT_TRUE(IniFile(file).writeString("item_2", "ReleaseDate", "2010-12-06"));

    ReminderInput input = ValidInput();
    input.Topic = "changed";
    const SaveReminderResult result = SaveReminder(file, table, input, "item_2");
    ASSERT_TRUE(result.Status);
    EXPECT_FALSE(result.Added);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[1].Id, "item_2");
    EXPECT_EQ(table[1].Topic, "changed");
    EXPECT_EQ(table[1].ReleaseDate, "");
    // Back to the start time and interval of the saved input, in place of the 8:41:03 and 30 set
    // above.
    EXPECT_EQ(table[1].LastTime, Hm(8, 30));
    EXPECT_EQ(table[1].LastInterval, 5);
    EXPECT_EQ(IniFile(file).readSections(),
              (std::vector<std::string>{"item_1", "item_2", "item_3"}));
    // The default "x" would come back if the key were gone; it must still be there, and empty.
    EXPECT_EQ(IniFile(file).readString("item_2", "ReleaseDate", "x"), "");
    // Released for today, then saved: due again at once.
    EXPECT_TRUE(IsReminderDue(table[1], At(2010, 12, 6, 9, 0)));
}

// Released for ever while the editor was open: the save writes nothing for it (no
// section made up again); added again on the user's word, it gets a new Id.
TEST(ReminderEditorTest, ReminderReleasedWhileEditingIsOnlyAddedAgainWhenAsked) {
    TempDir dir;
    const auto file = dir / "System.ini";
    ReminderTable table;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SaveReminder(file, table, ValidInput(), "").Status);
    // An alert on top of the editor released item_1 for ever: section and entry gone.
    ASSERT_TRUE(DeleteReminder(file, table, "item_1"));
    const std::string before = ReadText(file);

    ReminderInput input = ValidInput();
    input.Topic = "my edit";
    const SaveReminderResult refused = SaveReminder(file, table, input, "item_1");
    // sectionGone gives the reason for the refusal: the section to be changed no longer exists.
    // The table must stay at its two remaining reminders, as the file stays at its old text.
    EXPECT_TRUE(refused.Status.sectionGone);
    EXPECT_EQ(ReadText(file), before);
    ASSERT_EQ(table.size(), 2u);

    // Takes the same old Id but does not use it for the new reminder. With item_2 and item_3 left
    // in the file, the new one becomes item_4 and goes to the end of the table.
    const SaveReminderResult again = AddReminderAgain(file, table, input, "item_1");
    ASSERT_TRUE(again.Status);
    EXPECT_TRUE(again.Added);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].Id, "item_2");  // nothing else overwritten
    EXPECT_EQ(table[2].Id, "item_4");
    EXPECT_EQ(table[2].Topic, "my edit");
    EXPECT_EQ(IniFile(file).readString("item_4", "Topic", ""), "my edit");
    EXPECT_FALSE(IniDocument::load(file).hasSection("item_1"));
}

// The table may change only if the file was written. Otherwise the running program would show
// "lost?" while the file still held 开会, and the edit would vanish at the next load. Adding and
// modifying are both tried.
TEST(ReminderEditorTest, FailedWriteLeavesTableAndFile) {
    TempDir dir;
    const auto file = dir / "System.ini";
    ReminderTable table;
    ASSERT_TRUE(SaveReminder(file, table, ValidInput(), "").Status);
    const std::string before = ReadText(file);
    // The file can no longer be written but can still be read, which the comparison with `before`
    // at the end needs.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);

    ReminderInput input = ValidInput();
    input.Topic = "lost?";
    SaveReminderResult added = SaveReminder(file, table, input, "");
    SaveReminderResult modified = SaveReminder(file, table, input, "item_1");
    EXPECT_FALSE(added.Status);
    EXPECT_FALSE(modified.Status);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].Topic, "开会");
    EXPECT_EQ(ReadText(file), before);
}

// Filling the editor from a saved reminder gives back the controls it was saved from,
// both from the table entry and from the section read back out of the file.
TEST(ReminderEditorTest, FillingFromASavedReminderGivesBackItsControls) {
    struct Case {
        const char* what;
        void (*change)(ReminderInput&);
    } cases[] = {
        {"one day, defaults", [](ReminderInput&) {}},
        {"weekly on two days with an end date, no sound",
         [](ReminderInput& i) {
             // Each repeating case clears the one-day box, because a saved reminder has a single
             // kind and only that kind's box comes back. With both checked, the comparison of the
             // whole input would fail.
             i.IsOnlyThisDay = false;
             i.IsEveryWeek = true;
             i.Weekdays = {std::chrono::Tuesday, std::chrono::Sunday};
             i.EndDateFlag = true;
             i.EndDate = Ymd(2011, 2, 28);
             i.IsUseAlarmSound = false;
             i.Interval = 2000;
         }},
        {"daily, the other weekday boxes, a two-line description",
         [](ReminderInput& i) {
             i.IsOnlyThisDay = false;
             i.IsEveryDay = true;
             // A daily reminder keeps its weekday boxes through a save, unlike the calendar kinds,
             // which drop them.
             i.Weekdays = {std::chrono::Monday, std::chrono::Wednesday, std::chrono::Thursday,
                           std::chrono::Friday, std::chrono::Saturday};
             i.Content = "第一行\n第二行";
             i.StartDate = Ymd(2012, 2, 29);
         }},
        {"one-digit hour", [](ReminderInput& i) { i.StartTimeText = " 7:05"; }},
        {"every month from the 31st, with an end date",
         [](ReminderInput& i) {
             i.IsOnlyThisDay = false;
             i.IsEveryMonth = true;
             i.StartDate = Ymd(2011, 1, 31);
             i.EndDateFlag = true;
             i.EndDate = Ymd(2012, 1, 31);
         }},
        {"every year from 29 February",
         [](ReminderInput& i) {
             i.IsOnlyThisDay = false;
             i.IsEveryYear = true;
             i.StartDate = Ymd(2012, 2, 29);
         }},
        {"every lunar year from 闰二月初一",
         [](ReminderInput& i) {
             i.IsOnlyThisDay = false;
             i.IsEveryLunarYear = true;
             i.StartDate = Ymd(2023, 3, 22);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = dir / "System.ini";
        ReminderTable table;
        ReminderInput input = ValidInput();
        c.change(input);
        ASSERT_TRUE(SaveReminder(file, table, input, "").Status);
        ASSERT_EQ(table.size(), 1u);
        // The fallback date 2000-01-01 is used by none of the cases, so a stored date that could
        // not be read would show up as a difference.
        EXPECT_EQ(EditorInputFor(table[0], Ymd(2000, 1, 1)), input);

        // Loading drops reminders that can never fire again, so the time given is on the start day
        // of the one-day cases; a day later they would be gone.
        const LoadedSettings loaded = LoadSettings(file, At(2010, 12, 6, 8, 0), "");
        ASSERT_EQ(loaded.Reminders.size(), 1u);
        ReminderInput read = EditorInputFor(loaded.Reminders[0], Ymd(2000, 1, 1));
        // The file's reader drops the blank before a one-digit hour; the masked field
        // puts it back in front of the digit.
        EXPECT_EQ(TrimBlanks(read.StartTimeText), TrimBlanks(input.StartTimeText));
        // The time was compared without blanks just above. Setting it equal here lets the next
        // line compare all the other fields exactly.
        read.StartTimeText = input.StartTimeText;
        EXPECT_EQ(read, input);
    }
}

// Weekday boxes left checked have no meaning for a calendar kind and are not kept, so
// the reminder reads back with the kind alone, in memory and after a load.
TEST(ReminderEditorTest, CalendarKindDropsTheWeekdayBoxes) {
    TempDir dir;
    const auto file = dir / "System.ini";
    ReminderTable table;
    ReminderInput input = ValidInput();
    input.IsOnlyThisDay = false;
    input.IsEveryLunarYear = true;
    input.Weekdays = {std::chrono::Monday, std::chrono::Sunday};
    ASSERT_TRUE(SaveReminder(file, table, input, "").Status);
    // The same controls without the weekday boxes, which is what both the table entry and the
    // loaded file have to give back.
    ReminderInput expected = input;
    expected.Weekdays = {};
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].Repeat, RepeatKind::LunarYearly);
    EXPECT_EQ(EditorInputFor(table[0], kToday), expected);
    const LoadedSettings loaded = LoadSettings(file, At(2010, 12, 6, 8, 0), "");
    ASSERT_EQ(loaded.Reminders.size(), 1u);
    EXPECT_EQ(loaded.Reminders[0].Repeat, RepeatKind::LunarYearly);
    EXPECT_EQ(EditorInputFor(loaded.Reminders[0], kToday), expected);

    // Saved again as a weekly reminder, the kind goes and the weekdays count again.
    expected.IsEveryLunarYear = false;
    expected.IsEveryWeek = true;
    expected.Weekdays = {std::chrono::Friday};
    ASSERT_TRUE(SaveReminder(file, table, expected, "item_1").Status);
    EXPECT_EQ(table[0].Repeat, RepeatKind::Weekly);
    // at(0) throws if the load returned no reminders, so an empty result fails the test instead of
    // reading past the end.
    EXPECT_EQ(LoadSettings(file, At(2010, 12, 6, 8, 0), "").Reminders.at(0).Repeat,
              RepeatKind::Weekly);
}

// EditorInputFor takes its second argument for a date it cannot read: month 13 and an empty text
// both give kToday. A readable date is used as it stands, even one that differs from the fallback.
TEST(ReminderEditorTest, FillingShowsAnUnreadableDateAsTheFallback) {
    Reminder reminder;
    reminder.StartDate = "2010-13-01";
    reminder.EndDate = "";
    const ReminderInput input = EditorInputFor(reminder, kToday);
    EXPECT_EQ(input.StartDate, kToday);
    EXPECT_EQ(input.EndDate, kToday);
    reminder.StartDate = "2011-01-31";
    EXPECT_EQ(EditorInputFor(reminder, kToday).StartDate, Ymd(2011, 1, 31));
}

}  // namespace
}  // namespace quillot
