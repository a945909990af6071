/*
 * Turns a remembered month and day into a real date and gathers what the calendar displays for it.
 * Selections pass through the move functions, which return new values and keep no state.
 * GetMonthPage then lowers the day to the month's length, fills one cell per day, and goes through
 * the reminders once to mark cells and name those due on the chosen day. The cells have to exist
 * before the marking, which writes into them by index.
 */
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
    // Measured from day 1, so the requested day, possibly too large, plays no part in finding the
    // length.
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
    // Lowering comes first: with 31 remembered in April, one day on from the shown 30 April is 1
    // May. The remembered 31 is lost here, unlike in MoveByMonths.
    const std::chrono::sys_days shown{ShownDate(selection)};
    return SelectionOf(Date{shown + std::chrono::days{days}});
}

MonthSelection MoveByMonths(const MonthSelection& selection, int months) {
    // Months counted from year 0 keep the arithmetic in whole numbers across years.
    const int index = selection.year * 12 + static_cast<int>(selection.month) - 1 + months;
    // Division rounds down, not towards zero: index -1 gives year -1 and month 12, where plain
    // division would give year 0 and month 0.
    const int year = index >= 0 ? index / 12 : (index - 11) / 12;
    return {year, static_cast<unsigned>(index - year * 12 + 1), selection.day};
}

namespace {

// Marks the days of the page on which the reminder falls; each step asks for the next
// day only, so a reminder costs one look-up per day it falls on in the month, plus one.
void MarkReminderDays(MonthPage& page, const CalendarReminder& reminder) {
    const std::chrono::sys_days first{
        Date{page.shown.year(), page.shown.month(), std::chrono::day{1}}};
    const std::chrono::sys_days last = first + std::chrono::days{page.grid.dayCount - 1};
    for (std::chrono::sys_days from = first; from <= last;) {
        const auto next = NextOccurrence(reminder.recurrence, Date{from});
        // Occurrences come in ascending order, so the first one past the month or the reminder's
        // last day ends the search; the last day itself still counts.
        if (!next || *next > Date{last} || (reminder.lastDay && *next > *reminder.lastDay)) return;
        const std::chrono::sys_days day{*next};
        page.days[static_cast<std::size_t>((day - first).count())].hasReminder = true;
        from = day + std::chrono::days{1};
    }
}

}  // namespace

MonthPage GetMonthPage(const MonthSelection& selection,
                       const std::vector<CalendarReminder>& reminders) {
    MonthPage page;
    page.shown = ShownDate(selection);
    page.grid = GetMonthGrid(page.shown.year(), page.shown.month());
    page.days.reserve(static_cast<std::size_t>(page.grid.dayCount));
    for (int d = 1; d <= page.grid.dayCount; ++d) {
        page.days.push_back(GetCalendarCell(Date{page.shown.year(), page.shown.month(),
                                                 std::chrono::day(static_cast<unsigned>(d))}));
    }
    const int day = GetDateDay(page.shown);
    // Cells count from 1: with firstCell 7, day 31 is cell 37.
    page.selectedCell = page.grid.firstCell + day - 1;
    page.bar = {GetSelectedDateText(page.shown),
                GetLunarDateText(page.shown),
                GetDayEventsText(page.shown),
                GetConstellation(day, page.shown),
                GetLunarGanZhi(page.shown),
                {},
                {}};
    for (const CalendarReminder& reminder : reminders) {
        MarkReminderDays(page, reminder);
        // The cell's mark doesn't tell which reminder set it, so each is tested again for the
        // chosen day.
        if (OccursOn(reminder.recurrence, page.shown) &&
            !(reminder.lastDay && page.shown > *reminder.lastDay)) {
            page.bar.reminders += page.bar.reminders.empty() ? kRemindersPrefix : "、";
            page.bar.reminders += reminder.topic;
            page.bar.reminderTopics.push_back(reminder.topic);
        }
    }
    return page;
}

}  // namespace quillot
