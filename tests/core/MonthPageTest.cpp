/*
 * Checks the arithmetic and the contents of the month view against tables of worked dates. The
 * first three tests cover the helpers that lower a day to the month's length and move a selection
 * by days or by months. The other two call GetMonthPage and compare its grid numbers, day cells,
 * information bar and reminder marks. A MonthSelection may keep a day its month lacks, such as 31
 * April, so the tests hold the selection apart from the date shown for it.
 */
#include <gtest/gtest.h>

#include "core/MonthPage.h"
#include "support/Fixtures.h"

namespace quillot {
namespace {

using testing::Ymd;

// The result must be a real date even if the day asked for is missing: 2024-02-31 gives 29
// February and 2023-02-29 gives the 28th. The years 1900 and 2000 hold both sides of the century
// rule, as a year divisible by 100 is a leap year only if 400 divides it too.
TEST(MonthArithmetic, ClampedDateLowersTheDayToTheMonthsLength) {
    struct Case {
        int year;
        unsigned month;
        unsigned day;
        unsigned expectedDay;
        // Given apart from expectedDay because the two differ when the day is not the month's
        // last: 1 December has 1 and 31.
        unsigned monthLength;
        const char* why;
    };
    for (const Case& c : {
             Case{2026, 5, 31, 31, 31, "a day that exists"},
             Case{2026, 4, 31, 30, 30, "April has 30"},
             Case{2024, 2, 31, 29, 29, "leap February"},
             Case{2023, 2, 29, 28, 28, "common February"},
             Case{1900, 2, 29, 28, 28, "1900 is not a leap year"},
             Case{2000, 2, 30, 29, 29, "2000 is a leap year"},
             Case{2100, 12, 1, 1, 31, "first day"},
         }) {
        const Date date = ClampedDate(c.year, c.month, c.day);
        EXPECT_EQ(date, Ymd(c.year, c.month, c.expectedDay)) << c.why;
        EXPECT_EQ(DaysInMonthOf(date), c.monthLength) << c.why;
    }
}

// A move by days yields a complete new selection, and year, month and day may all change: 29
// December 2011 plus 7 uses two days up to the 31st and five more, giving {2012, 1, 5}.
TEST(MonthArithmetic, MovesByDaysFromTheShownDay) {
    struct Case {
        MonthSelection from;
        int days;
        MonthSelection to;
        const char* why;
    };
    for (const Case& c : {
             Case{{2011, 6, 6}, 1, {2011, 6, 7}, "next day"},
             Case{{2011, 6, 6}, -7, {2011, 5, 30}, "a week back into May"},
             Case{{2011, 6, 30}, 1, {2011, 7, 1}, "over the month's end"},
             Case{{2011, 12, 29}, 7, {2012, 1, 5}, "a week over the year's end"},
             Case{{2012, 1, 1}, -1, {2011, 12, 31}, "back over the year's start"},
             // The 31st kept for April is shown as the 30th: a day on is 1 May, not 2 May.
             Case{{2026, 4, 31}, 1, {2026, 5, 1}, "from the lowered day"},
             Case{{2024, 2, 28}, 1, {2024, 2, 29}, "leap day"},
         }) {
        EXPECT_EQ(MoveByDays(c.from, c.days), c.to) << c.why;
    }
}

// The selection keeps its day through a short month. Were it lowered on the way, 31 January would
// become 28 February and then 28 March instead of 31 March.
TEST(MonthArithmetic, MovesByMonthsKeepingTheChosenDay) {
    struct Case {
        MonthSelection from;
        // Signed, and may be more than a year: 18 months back from June 2026 is December 2024.
        int months;
        MonthSelection to;
        // What ShownDate makes of the moved selection, with the day lowered where `to` still holds
        // the chosen one.
        Date shown;
        const char* why;
    };
    for (const Case& c : {
             Case{{2026, 1, 31}, 1, {2026, 2, 31}, Ymd(2026, 2, 28), "31st shown as the 28th"},
             Case{{2026, 2, 31}, 1, {2026, 3, 31}, Ymd(2026, 3, 31), "and back to the 31st"},
             Case{{2026, 12, 16}, 1, {2027, 1, 16}, Ymd(2027, 1, 16), "into the next year"},
             Case{{2026, 1, 16}, -1, {2025, 12, 16}, Ymd(2025, 12, 16), "into the last year"},
             Case{{2026, 6, 1}, -18, {2024, 12, 1}, Ymd(2024, 12, 1), "many months back"},
             Case{{2024, 2, 29}, 12, {2025, 2, 29}, Ymd(2025, 2, 28), "a year on from 29 Feb"},
         }) {
        const MonthSelection moved = MoveByMonths(c.from, c.months);
        EXPECT_EQ(moved, c.to) << c.why;
        EXPECT_EQ(ShownDate(moved), c.shown) << c.why;
    }
}

TEST(MonthPage, GridCellsAndBarForTheChosenDay) {
    struct Case {
        MonthSelection selection;
        Date shown;
        // Cells count from 1 with Sunday first, so this is the weekday column of the 1st: 1 June
        // 2011 is a Wednesday, giving 4, and 1 February 2026 is a Sunday, giving 1.
        int firstCell;
        int dayCount;
        // Equals firstCell + shown day - 1. It follows the lowered day: 31 kept for April 2026 is
        // shown as 30, and 4 + 30 - 1 = 33.
        int selectedCell;
        InformationBar bar;
    };
    for (const Case& c : {
             Case{{2011, 6, 6},
                  Ymd(2011, 6, 6),
                  4,
                  30,
                  9,
                  {"选定日期为：2011-06-06",
                   "辛卯兔年五月初五",
                   "芒种端午节爱眼日",
                   "双子座",
                   "辛卯兔",
                   "",
                   {}}},
             Case{{2026, 12, 16},
                  Ymd(2026, 12, 16),
                  3,
                  31,
                  18,
                  {"选定日期为：2026-12-16", "丙午马年冬月初八", "", "射手座", "丙午马", "", {}}},
             // The 31st chosen in January, shown in April: the 30th is framed and described.
             Case{{2026, 4, 31},
                  Ymd(2026, 4, 30),
                  4,
                  30,
                  33,
                  {"选定日期为：2026-04-30", "丙午马年三月十四", "", "金牛座", "丙午马", "", {}}},
             Case{{2026, 2, 17},
                  Ymd(2026, 2, 17),
                  1,
                  28,
                  17,
                  {"选定日期为：2026-02-17",
                   "丙午马年正月初一",
                   "春节",
                   "水瓶座",
                   "丙午马",
                   "",
                   {}}},
         }) {
        const MonthPage page = GetMonthPage(c.selection);
        // The label is the page's own date line, so a wrong date there also appears in the
        // messages of the other checks.
        const std::string why = page.bar.selectedDate;
        EXPECT_EQ(page.shown, c.shown) << why;
        EXPECT_EQ(page.grid.firstCell, c.firstCell) << why;
        EXPECT_EQ(page.grid.dayCount, c.dayCount) << why;
        EXPECT_EQ(page.selectedCell, c.selectedCell) << why;
        EXPECT_EQ(page.bar.selectedDate, c.bar.selectedDate) << why;
        EXPECT_EQ(page.bar.lunarDate, c.bar.lunarDate) << why;
        EXPECT_EQ(page.bar.events, c.bar.events) << why;
        EXPECT_EQ(page.bar.constellation, c.bar.constellation) << why;
        EXPECT_EQ(page.bar.yearName, c.bar.yearName) << why;
        // Every day's cell is the one the terminal calendar shows for that date.
        ASSERT_EQ(page.days.size(), static_cast<std::size_t>(c.dayCount)) << why;
        // The size check above is fatal, which keeps the index d - 1 inside page.days.
        for (int d = 1; d <= c.dayCount; ++d) {
            const Date date{c.shown.year(), c.shown.month(),
                            std::chrono::day(static_cast<unsigned>(d))};
            const CalendarCell expected = GetCalendarCell(date);
            const CalendarCell& cell = page.days[static_cast<std::size_t>(d - 1)];
            EXPECT_EQ(cell.day, d) << why;
            EXPECT_EQ(cell.text.text, expected.text.text) << why << " day " << d;
            EXPECT_EQ(cell.textColour, expected.textColour) << why << " day " << d;
            EXPECT_EQ(cell.dayColour, expected.dayColour) << why << " day " << d;
        }
    }
}

// The days a reminder falls on are marked, and the chosen day's reminders named in table
// order; an end date stops the marks, and no reminder marks nothing.
TEST(MonthPage, MarksAndNamesTheDaysOfReminders) {
    // Each entry holds a recurrence, an optional last day and a topic. The last one shares 25
    // September but starts in 2027, so it must neither mark the day nor be named.
    const std::vector<CalendarReminder> reminders = {
        {{RepeatKind::Monthly, Ymd(2026, 1, 31)}, std::nullopt, "房租"},
        {{RepeatKind::LunarYearly, Ymd(2025, 10, 6)}, std::nullopt, "中秋"},  // 2026-09-25
        {{RepeatKind::Weekly, Ymd(2026, 9, 1), {std::chrono::Friday}},
         Ymd(2026, 9, 18),
         "周五例会"},
        {{RepeatKind::Once, Ymd(2026, 9, 25)}, std::nullopt, "体检"},
        {{RepeatKind::Yearly, Ymd(2027, 9, 25)}, std::nullopt, "明年才开始"},
    };
    const MonthPage page = GetMonthPage({2026, 9, 25}, reminders);
    // Day numbers, which are the index plus one. The 25th appears once although two reminders fall
    // on it.
    std::vector<int> marked;
    for (std::size_t i = 0; i < page.days.size(); ++i)
        if (page.days[i].hasReminder) marked.push_back(static_cast<int>(i) + 1);
    // Fridays 4, 11, 18 (the 25th is past the end date), 中秋 and 体检 on the 25th, the
    // 31st of the month falling on the 30th.
    EXPECT_EQ(marked, (std::vector<int>{4, 11, 18, 25, 30}));
    EXPECT_EQ(page.bar.reminders, "提醒：中秋、体检");
    EXPECT_EQ(page.bar.reminderTopics, (std::vector<std::string>{"中秋", "体检"}));
    EXPECT_EQ(GetMonthPage({2026, 9, 30}, reminders).bar.reminders, "提醒：房租");
    // The end date itself still counts: 18 September is a Friday and the reminder's last day.
    EXPECT_EQ(GetMonthPage({2026, 9, 18}, reminders).bar.reminders, "提醒：周五例会");
    // A day without reminders gives an empty line, with no label in front.
    EXPECT_EQ(GetMonthPage({2026, 9, 24}, reminders).bar.reminders, "");

    const MonthPage none = GetMonthPage({2026, 9, 25});
    EXPECT_EQ(none.bar.reminders, "");
    for (const CalendarCell& cell : none.days) EXPECT_FALSE(cell.hasReminder);
}

}  // namespace
}  // namespace quillot
