#pragma once

// What the month calendar shows for a day: the one rule shared by the calendar window and
// the terminal calendar, so that both always agree. Pure functions of a date.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/DateCn.h"

namespace quillot {

// What a day cell's lunar text is. The order is the priority, lowest first: a lunar
// festival beats a solar term, which beats a Gregorian festival, which beats the month
// name on the first day of a lunar month, which beats the plain lunar day name.
enum class CellTextKind {
    LunarDay,       // "初二" .. "三十"; empty outside the lunar table's range
    LunarMonth,     // "正月", "闰四", ... on the first day of a lunar month
    SolarFestival,  // GetSolarFestival of the day
    SolarTerm,      // GetSolarTerm
    LunarFestival,  // GetLunarFestival
};

struct CellText {
    std::string text;
    CellTextKind kind = CellTextKind::LunarDay;
};

// The lunar text of the date's cell and its kind. For a date without a lunar date (outside
// 1901..2100) and without a Gregorian festival, the text is empty.
CellText GetCellText(Date date);

enum class CellColour { Black, Red, DarkGreen, Orange, Blue };

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};
// Red (255,0,0), black, dark green (0,64,0), orange (255,128,0), blue (83,83,255).
Rgb RgbOf(CellColour colour);

// A whole day cell: the Gregorian day number and the lunar text, each with its colour.
// Saturday and Sunday columns are red; otherwise the day number is black and a plain
// lunar day name dark green. A month name is red, a term blue, any festival orange.
struct CalendarCell {
    int day = 0;
    CellText text;
    CellColour dayColour = CellColour::Black;
    CellColour textColour = CellColour::DarkGreen;
    // Some reminder falls on this day: the window shows a small mark.
    bool hasReminder = false;
};
CalendarCell GetCalendarCell(Date date);

// The Sunday-first grid of a month: the day d lies in cell firstCell + d - 1 (cells
// 1..37, seven to a row), where firstCell is the weekday of the 1st, 1 = Sunday .. 7 =
// Saturday. An invalid year or month gives {0, 0}.
struct MonthGrid {
    int firstCell = 0;
    int dayCount = 0;
};
MonthGrid GetMonthGrid(std::chrono::year year, std::chrono::month month);

// --- The information bar under the grid --------------------------------------------

inline constexpr std::string_view kSelectedDatePrefix = "选定日期为：";
// kSelectedDatePrefix followed by the date as YYYY-MM-DD (for platforms without a short
// date format of the user's).
std::string GetSelectedDateText(Date date);
// Year name, "年", lunar month name and lunar day name: "庚寅虎年腊月三十".
std::string GetLunarDateText(Date date);
// Solar term, lunar festival and Gregorian festival of the date, joined without
// separators; empty when the day has none of them.
std::string GetDayEventsText(Date date);

}  // namespace quillot
