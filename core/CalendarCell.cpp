/*
 * Turns a Gregorian date into what the month calendar and its information bar show, keeping
 * nothing between calls. GetCalendarCell takes its text from GetCellText and lets the returned
 * kind pick the text colour, so wording and colour cannot disagree. The bar's texts are joined
 * straight from the date lookups instead, and so can name several events where a cell has room for
 * one.
 */
#include "core/CalendarCell.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quillot {

CellText GetCellText(Date date) {
    // Highest priority first: the first rule with something to say decides.
    if (std::string festival = GetLunarFestival(date); !festival.empty()) {
        return {std::move(festival), CellTextKind::LunarFestival};
    }
    if (std::string term = GetSolarTerm(date); !term.empty()) {
        return {std::move(term), CellTextKind::SolarTerm};
    }
    if (date.ok()) {
        const int day = GetDateDay(date);
        if (std::string festival = GetSolarFestival(day, date); !festival.empty()) {
            return {std::move(festival), CellTextKind::SolarFestival};
        }
    }
    // The sign goes before the remainder is taken: a code of -401 gives day 1, where -401 % 100
    // would be -1 and miss the month name.
    const int lunarDay = std::abs(GetLunarCode(date)) % 100;
    if (lunarDay == 1) return {GetLunarMonthName(date), CellTextKind::LunarMonth};
    return {GetLunarDayName(date), CellTextKind::LunarDay};
}

Rgb RgbOf(CellColour colour) {
    switch (colour) {
        case CellColour::Red:
            return {255, 0, 0};
        case CellColour::DarkGreen:
            return {0, 64, 0};
        case CellColour::Orange:
            return {255, 128, 0};
        case CellColour::Blue:
            return {83, 83, 255};
        case CellColour::Black:
            break;
    }
    return {0, 0, 0};
}

CalendarCell GetCalendarCell(Date date) {
    CalendarCell cell;
    cell.day = GetDateDay(date);
    cell.text = GetCellText(date);
    // Validity is tested first because the conversion to sys_days accepts days that do not exist:
    // 30 February would get the weekday of a day in March.
    const bool weekend = date.ok() && [&] {
        const unsigned weekday = std::chrono::weekday{std::chrono::sys_days{date}}.c_encoding();
        return weekday == 0 || weekday == 6;
    }();
    cell.dayColour = weekend ? CellColour::Red : CellColour::Black;
    // Only the plain day name follows the weekend: a festival on a Sunday stays orange beside a
    // red day number.
    switch (cell.text.kind) {
        case CellTextKind::LunarDay:
            cell.textColour = weekend ? CellColour::Red : CellColour::DarkGreen;
            break;
        case CellTextKind::LunarMonth:
            cell.textColour = CellColour::Red;
            break;
        case CellTextKind::SolarTerm:
            cell.textColour = CellColour::Blue;
            break;
        case CellTextKind::SolarFestival:
        case CellTextKind::LunarFestival:
            cell.textColour = CellColour::Orange;
            break;
    }
    return cell;
}

MonthGrid GetMonthGrid(std::chrono::year year, std::chrono::month month) {
    const std::chrono::year_month_day first{year, month, std::chrono::day{1}};
    if (!first.ok()) return {};
    const std::chrono::year_month_day_last last{year, std::chrono::month_day_last{month}};
    const unsigned weekday = std::chrono::weekday{std::chrono::sys_days{first}}.c_encoding();
    // c_encoding counts from Sunday = 0, hence the 1 added: a 31-day month starting on a Wednesday
    // (3) gives {4, 31}, its last day in cell 34.
    return {static_cast<int>(weekday) + 1, static_cast<int>(unsigned{last.day()})};
}

std::string GetSelectedDateText(Date date) {
    char digits[32];
    // A variadic call converts nothing by itself, so month and day are cast to match %02u.
    std::snprintf(digits, sizeof digits, "%04d-%02u-%02u", GetDateYear(date),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    std::string text(kSelectedDatePrefix);
    text += digits;
    return text;
}

std::string GetLunarDateText(Date date) {
    std::string text = GetLunarGanZhi(date);
    text += "年";
    text += GetLunarMonthName(date);
    text += GetLunarDayName(date);
    return text;
}

std::string GetDayEventsText(Date date) {
    std::string text = GetSolarTerm(date);
    text += GetLunarFestival(date);
    if (date.ok()) text += GetSolarFestival(GetDateDay(date), date);
    return text;
}

}  // namespace quillot
