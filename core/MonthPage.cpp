#include "core/MonthPage.h"

#include <chrono>

namespace quillot {

std::uint16_t DaysInMonthOf(Date date) {
    const std::chrono::year_month_day_last last{date.year(),
                                                std::chrono::month_day_last{date.month()}};
    return static_cast<std::uint16_t>(static_cast<unsigned>(last.day()));
}

Date ClampedDate(int year, unsigned month, unsigned day) {
    const std::chrono::year gregorianYear{year};
    const std::chrono::month gregorianMonth{month};
    const unsigned length = DaysInMonthOf(Date{gregorianYear, gregorianMonth, std::chrono::day{1}});
    return Date{gregorianYear, gregorianMonth, std::chrono::day{day > length ? length : day}};
}

MonthSelection SelectionOf(Date date) {
    return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
            static_cast<unsigned>(date.day())};
}

Date ShownDate(const MonthSelection& selection) {
    return ClampedDate(selection.year, selection.month, selection.day);
}

MonthSelection MoveByDays(const MonthSelection& selection, int days) {
    const std::chrono::sys_days shown{ShownDate(selection)};
    return SelectionOf(Date{shown + std::chrono::days{days}});
}

MonthSelection MoveByMonths(const MonthSelection& selection, int months) {
    // Months counted from year 0 keep the arithmetic in whole numbers across years.
    const int index = selection.year * 12 + static_cast<int>(selection.month) - 1 + months;
    const int year = index >= 0 ? index / 12 : (index - 11) / 12;
    return {year, static_cast<unsigned>(index - year * 12 + 1), selection.day};
}

MonthPage GetMonthPage(const MonthSelection& selection) {
    MonthPage page;
    page.shown = ShownDate(selection);
    page.grid = GetMonthGrid(page.shown.year(), page.shown.month());
    page.days.reserve(static_cast<std::size_t>(page.grid.dayCount));
    for (int d = 1; d <= page.grid.dayCount; ++d) {
        page.days.push_back(GetCalendarCell(Date{page.shown.year(), page.shown.month(),
                                                 std::chrono::day(static_cast<unsigned>(d))}));
    }
    const int day = GetDateDay(page.shown);
    page.selectedCell = page.grid.firstCell + day - 1;
    page.bar = {GetSelectedDateText(page.shown), GetLunarDateText(page.shown),
                GetDayEventsText(page.shown), GetConstellation(day, page.shown),
                GetLunarGanZhi(page.shown)};
    return page;
}

}  // namespace quillot
