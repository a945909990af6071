#pragma once

// The calendar's month arithmetic and the page it shows: everything the calendar window
// paints for one month and one chosen day, computed in one call so that the window holds
// no rule of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CalendarCell.h"
#include "core/DateCn.h"
#include "core/Recurrence.h"

namespace quillot {

// Number of days of the month the date lies in (February has 29 in leap years).
std::uint16_t DaysInMonthOf(Date date);

// year-month-day, with the day lowered to the month's last day when the month is shorter.
// `month` must be 1..12.
Date ClampedDate(int year, unsigned month, unsigned day);

// The month shown and the day the user chose in it. The day may exceed the month's length:
// it is lowered only for display, so that going back to a longer month chooses the
// original day again.
struct MonthSelection {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;

    bool operator==(const MonthSelection&) const = default;
};

MonthSelection SelectionOf(Date date);
// The chosen day as shown: lowered to the month's length.
Date ShownDate(const MonthSelection& selection);
// `days` days from the shown date, into the neighbouring months where it leads.
MonthSelection MoveByDays(const MonthSelection& selection, int days);
// The same day `months` months later (earlier when negative), lowered only when shown.
MonthSelection MoveByMonths(const MonthSelection& selection, int months);

// The texts under the grid for the chosen day.
struct InformationBar {
    std::string selectedDate;   // GetSelectedDateText
    std::string lunarDate;      // GetLunarDateText
    std::string events;         // GetDayEventsText
    std::string constellation;  // GetConstellation
    std::string yearName;       // GetLunarGanZhi
    // The topics of the reminders that fall on the day, in table order, after
    // kRemindersPrefix and joined by "、"; empty when none does.
    std::string reminders;
    // The same topics one by one, for a bar too narrow to name them all.
    std::vector<std::string> reminderTopics;
};

inline constexpr std::string_view kRemindersPrefix = "提醒：";

// A reminder as the calendar sees it: the days it falls on, the last one of them when its
// end date applies, and the topic it is named by.
struct CalendarReminder {
    Recurrence recurrence;
    std::optional<Date> lastDay;
    std::string topic;
};

// One month page. A cell shows days[d - 1] for the day d: whatever a cell is to show
// more (a mark for a day with reminders, say) belongs in CalendarCell, so that the
// window keeps painting one struct per cell.
struct MonthPage {
    Date shown;  // the chosen day, lowered to the month's length
    MonthGrid grid;
    std::vector<CalendarCell> days;
    int selectedCell = 0;  // 1..37
    InformationBar bar;
};
// `reminders` mark the days they fall on and are named for the chosen day.
MonthPage GetMonthPage(const MonthSelection& selection,
                       const std::vector<CalendarReminder>& reminders = {});

}  // namespace quillot
