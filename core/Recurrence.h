#pragma once

// On which days a reminder falls: one day, every day, chosen weekdays, and the
// calendar kinds every month, every year and every year by the lunar calendar.
//
// The calendar kinds keep the start date's day where the calendar lacks it:
// - every month, on the start date's day of the month; a day the month does not have
//   (the 31st in April, the 30th in February) falls on the month's last day;
// - every year, on the start date's month and day; 29 February falls on 28 February
//   in a common year;
// - every year by the lunar calendar, on the start date's lunar month and day. A 三十
//   falls on 廿九 in a month of 29 days. A day of a leap month (闰月) falls in that
//   leap month in the years that have it, and in the ordinary month of the same
//   number in all other years, as birthdays of a leap month are commonly kept.
//   A day of an ordinary month stays in the ordinary month in a year that repeats it.
//   Lunar dates are known from 1901-01-01 to 2100-12-31 only: a lunar reminder never
//   falls on a day outside that range, and one whose start date lies outside it never
//   falls at all.
// No kind falls on a day before its start date.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/DateCn.h"
#include "core/WeekdaySet.h"

namespace quillot {

enum class RepeatKind {
    Once,         // 仅当天提醒
    Daily,        // 每天提醒
    Weekly,       // 每周提醒
    Monthly,      // 每月提醒
    Yearly,       // 每年提醒
    LunarYearly,  // 农历每年提醒
};

// The kinds that the old repeat keys cannot express.
bool IsCalendarKind(RepeatKind kind);

struct Recurrence {
    RepeatKind Kind = RepeatKind::Once;
    Date Start{};
    WeekdaySet Weekdays{};  // Weekly only; none set never falls
};

// Whether the reminder falls on `day`.
bool OccursOn(const Recurrence& recurrence, Date day);

// The first day on or after `from` on which the reminder falls; nothing when there is
// none (a one-day reminder whose day is past, a weekly one without weekdays, a lunar
// one past 2100-12-31, a start date that is not a real day).
std::optional<Date> NextOccurrence(const Recurrence& recurrence, Date from);

// The lunar date for the editor, e.g. "农历 八月十五", "农历 闰二月初一", "农历 腊月三十";
// "" outside 1901..2100. A leap month reads "闰二月": the calendar's short "闰二" would
// run into the day ("闰二初一").
std::string LunarDateText(Date date);

// --- Stored form ---------------------------------------------------------------------
//
// A calendar kind is stored in a key of our own beside the old repeat keys, which then
// read IsOnlyThisDay=0, IsEveryDay=0, IsEveryWeek=1 and no weekday: a program that
// knows only the old keys keeps such a reminder until its end date and never fires it
// (a weekly reminder without weekdays never matches). The key is honoured only while
// the old keys still stand so; when that program saves the reminder with another
// repetition, its choice wins. An unknown value reads as the old keys say.

inline constexpr std::string_view kRepeatKindKey = "RepeatKind";

// The old repeat keys of a reminder section.
struct RepeatFlags {
    bool IsOnlyThisDay = false;
    bool IsEveryDay = false;
    bool IsEveryWeek = false;
    WeekdaySet Weekdays{};

    friend bool operator==(const RepeatFlags&, const RepeatFlags&) = default;
};

// "monthly", "yearly", "lunar-yearly"; "" for the old kinds, which write no such key.
std::string_view FormatRepeatKind(RepeatKind kind);
// The three values above; anything else is nothing.
std::optional<RepeatKind> ParseRepeatKind(std::string_view value);

// The old keys to write for a kind; `weekdays` counts for Weekly only.
RepeatFlags RepeatFlagsFor(RepeatKind kind, WeekdaySet weekdays);

// The kind that the keys describe. `storedKind` is the RepeatKind value, nothing when
// the key is absent. Without a calendar kind: a one-day flag gives Once, else the weekly
// flag Weekly, else Daily (the due rule fires a reminder without any flag every day).
RepeatKind ReadRepeatKind(const RepeatFlags& flags, std::optional<std::string_view> storedKind);

}  // namespace quillot
