/*
 * Checks the text, colours and layout of a month calendar and the lines of its information bar.
 * GetCellText picks a single text for a date, together with the kind it came from; GetCalendarCell
 * gives the day number and two colours that depend on that kind and the weekday. GetMonthGrid only
 * places a month in the cells. The information bar differs from a cell in that it joins the events
 * of a day instead of choosing one.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/CalendarCell.h"
#include "support/Fixtures.h"

namespace quillot {
namespace {

using namespace std::chrono;

using testing::Ymd;

// An empty text still comes with a kind: both cases without text expect LunarDay, the lowest rung,
// so the kind alone does not tell whether there is something to show.
struct CellCase {
    Date date;
    const char* text;
    CellTextKind kind;
    const char* why;
};

// One case per rung of the priority ladder, each on a day where the rungs below it also
// have something to say.
TEST(CellText, HigherPriorityWins) {
    // Each element names CellCase because the loop deduces its list type from the elements; bare
    // inner braces would not compile.
    for (const CellCase& c : {
             CellCase{Ymd(1921, 10, 9), "重阳节", CellTextKind::LunarFestival,
                      "lunar festival over term 寒露 and Gregorian 邮政日"},
             CellCase{Ymd(1901, 2, 19), "春节", CellTextKind::LunarFestival,
                      "lunar festival over term 雨水 and month name 正月"},
             CellCase{Ymd(1901, 9, 27), "中秋节", CellTextKind::LunarFestival,
                      "lunar festival over Gregorian 旅游日"},
             CellCase{Ymd(1901, 3, 21), "春分", CellTextKind::SolarTerm,
                      "term over Gregorian 森林日"},
             CellCase{Ymd(2011, 2, 4), "立春", CellTextKind::SolarTerm, "term over day 初二"},
             CellCase{Ymd(1901, 5, 18), "博物馆", CellTextKind::SolarFestival,
                      "Gregorian festival over month name 四月"},
             CellCase{Ymd(2012, 5, 13), "母亲节", CellTextKind::SolarFestival,
                      "a weekday-rule festival counts as Gregorian"},
             CellCase{Ymd(2012, 5, 21), "闰四", CellTextKind::LunarMonth,
                      "leap month name on its first day"},
             CellCase{Ymd(2011, 3, 5), "二月", CellTextKind::LunarMonth,
                      "month name instead of 初一"},
             CellCase{Ymd(2011, 3, 7), "初三", CellTextKind::LunarDay, "a plain day"},
             CellCase{Ymd(2101, 1, 1), "元旦节", CellTextKind::SolarFestival,
                      "Gregorian festivals go on past the lunar table"},
             CellCase{Ymd(2101, 1, 2), "", CellTextKind::LunarDay,
                      "no lunar date past the table: nothing to show"},
             CellCase{Ymd(2011, 2, 30), "", CellTextKind::LunarDay, "a day that does not exist"},
         }) {
        const CellText cell = GetCellText(c.date);
        EXPECT_EQ(cell.text, c.text) << c.why;
        EXPECT_EQ(cell.kind, c.kind) << c.why;
    }
}

// The day number is red on Saturday and Sunday whatever the text is. The text takes its colour
// from the kind: festivals of both calendars orange, terms blue, month names red. Only the plain
// lunar day also looks at the weekday: dark green on Monday 2011-03-07, red on Sunday 2011-03-13.
TEST(CalendarCell, ColoursFollowTheKindAndTheWeekendColumns) {
    struct Case {
        Date date;
        CellColour day;
        CellColour text;
        const char* why;
    };
    for (const Case& c : {
             Case{Ymd(2011, 3, 7), CellColour::Black, CellColour::DarkGreen, "Monday, plain day"},
             Case{Ymd(2011, 3, 13), CellColour::Red, CellColour::Red, "Sunday, plain day"},
             Case{Ymd(2011, 3, 6), CellColour::Red, CellColour::Blue, "Sunday, 惊蛰"},
             Case{Ymd(2011, 3, 12), CellColour::Red, CellColour::Orange, "Saturday, 植树节"},
             Case{Ymd(2011, 3, 5), CellColour::Red, CellColour::Red, "Saturday, month name"},
             Case{Ymd(2011, 4, 3), CellColour::Red, CellColour::Red, "Sunday, month name"},
             Case{Ymd(2011, 5, 3), CellColour::Black, CellColour::Red, "Tuesday, month name"},
             Case{Ymd(2011, 2, 4), CellColour::Black, CellColour::Blue, "Friday, 立春"},
             Case{Ymd(2011, 2, 3), CellColour::Black, CellColour::Orange, "Thursday, 春节"},
             Case{Ymd(2011, 2, 14), CellColour::Black, CellColour::Orange, "Monday, 情人节"},
         }) {
        const CalendarCell cell = GetCalendarCell(c.date);
        EXPECT_EQ(cell.day, int(unsigned(c.date.day()))) << c.why;
        EXPECT_EQ(cell.dayColour, c.day) << c.why;
        EXPECT_EQ(cell.textColour, c.text) << c.why;
    }
    const Rgb blue = RgbOf(CellColour::Blue);
    EXPECT_EQ((std::array<int, 3>{blue.red, blue.green, blue.blue}),
              (std::array<int, 3>{83, 83, 255}));
    const Rgb darkGreen = RgbOf(CellColour::DarkGreen);
    EXPECT_EQ((std::array<int, 3>{darkGreen.red, darkGreen.green, darkGreen.blue}),
              (std::array<int, 3>{0, 64, 0}));
    const Rgb orange = RgbOf(CellColour::Orange);
    EXPECT_EQ((std::array<int, 3>{orange.red, orange.green, orange.blue}),
              (std::array<int, 3>{255, 128, 0}));
}

// Cells count from 1 with Sunday in the first column, so firstCell follows from the weekday of the
// 1st: Wednesday 2012-02-01 gives 4. A month number outside 1 to 12 yields 0 for both values.
TEST(MonthGrid, FirstCellAndLength) {
    struct Case {
        int year;
        unsigned month;
        int firstCell;
        int dayCount;
    };
    for (const Case& c : {
             Case{2011, 1, 7, 31},  // starts on a Saturday: cells 7..37
             Case{2015, 2, 1, 28},  // starts on a Sunday: four rows exactly
             Case{2012, 2, 4, 29},
             Case{2100, 2, 2, 28},  // not a leap year
             Case{2000, 2, 3, 29},
             Case{2011, 13, 0, 0},
             Case{2011, 0, 0, 0},
         }) {
        const MonthGrid grid = GetMonthGrid(year{c.year}, month{c.month});
        EXPECT_EQ(grid.firstCell, c.firstCell) << c.year << "-" << c.month;
        EXPECT_EQ(grid.dayCount, c.dayCount) << c.year << "-" << c.month;
        if (grid.dayCount > 0) {
            // No month needs more than 37 cells: 31 days starting in column 7 end at 7 + 31 - 1.
            EXPECT_LE(grid.firstCell + grid.dayCount - 1, 37);
        }
    }
}

TEST(InformationBar, Texts) {
    EXPECT_EQ(GetSelectedDateText(Ymd(2011, 2, 3)), "选定日期为：2011-02-03");
    // The lunar year starts at 春节, so 2010-02-13, the day before it, still belongs to 己丑.
    EXPECT_EQ(GetLunarDateText(Ymd(2010, 2, 13)), "己丑牛年腊月三十");
    EXPECT_EQ(GetLunarDateText(Ymd(2012, 5, 21)), "壬辰龙年闰四初一");
    // Leap months are named without 月, so 十一 is the day here, the eleventh of the leap 冬 month.
    // The year name is that of 2033, whose lunar year is still running.
    EXPECT_EQ(GetLunarDateText(Ymd(2034, 1, 1)), "癸丑牛年闰冬十一");
    // Outside the table only the year name remains.
    EXPECT_EQ(GetLunarDateText(Ymd(2101, 3, 1)), "辛酉鸡年");

    // Term, lunar festival, Gregorian festival, in that order, empty ones adding nothing.
    EXPECT_EQ(GetDayEventsText(Ymd(1921, 10, 9)), "寒露重阳节邮政日");
    EXPECT_EQ(GetDayEventsText(Ymd(2011, 2, 2)), "除夕湿地日");
    EXPECT_EQ(GetDayEventsText(Ymd(2011, 2, 4)), "立春");
    EXPECT_EQ(GetDayEventsText(Ymd(2012, 5, 13)), "母亲节");
    // A plain lunar day is no event, so the result is empty, just as for a date that does not
    // exist.
    EXPECT_EQ(GetDayEventsText(Ymd(2011, 2, 5)), "");
    EXPECT_EQ(GetDayEventsText(Ymd(2011, 2, 30)), "");
}

}  // namespace
}  // namespace quillot
