#include "core/Recurrence.h"

#include <algorithm>
#include <cstdlib>

namespace quillot {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr sys_days kLunarFirstDay{std::chrono::year{kLunarFirstYear} / std::chrono::January / 1};
constexpr sys_days kLunarLastDay{std::chrono::year{kLunarLastYear} / std::chrono::December / 31};

// Day `day` of the month, or the month's last day when it is shorter.
Date ClampedDay(std::chrono::year_month month, unsigned day) {
    const unsigned last = unsigned((month / std::chrono::last).day());
    return month / std::chrono::day(std::min(day, last));
}

std::optional<Date> NextMonthly(Date start, Date from) {
    const unsigned day = unsigned(start.day());
    std::chrono::year_month month = from.year() / from.month();
    for (int step = 0; step < 2; ++step, month += std::chrono::months(1)) {
        if (!month.ok()) return std::nullopt;
        const Date candidate = ClampedDay(month, day);
        if (candidate >= from) return candidate;
    }
    return std::nullopt;
}

std::optional<Date> NextYearly(Date start, Date from) {
    const unsigned day = unsigned(start.day());
    for (std::chrono::year year = from.year(); year <= from.year() + std::chrono::years(1);
         ++year) {
        if (!year.ok()) return std::nullopt;
        const Date candidate = ClampedDay(year / start.month(), day);
        if (candidate >= from) return candidate;
    }
    return std::nullopt;
}

std::optional<Date> NextWeekly(WeekdaySet weekdays, Date from) {
    if (weekdays.empty()) return std::nullopt;
    sys_days day{from};
    while (!weekdays.contains(std::chrono::weekday(day))) day += days(1);
    const Date result{day};
    return result.ok() ? std::optional<Date>(result) : std::nullopt;
}

// --- Lunar months, found through the engine's own conversion ---------------------

// A lunar month: its first day (which may lie before 1901), its number (negative for a
// leap month) and its length. Past 2100-12-31 the 30th cannot be looked up, so a month
// running beyond the range counts as 30 days; its 29th and 30th lie outside anyway.
struct LunarMonth {
    sys_days First;
    int Month = 0;
    int Length = 30;
};

// Leap months follow the ordinary month of their number: 1, 1 leap, 2, ... 12, 12 leap.
int Ordinal(int month) {
    return std::abs(month) * 2 + (month < 0 ? 1 : 0);
}

// The lunar month that holds `day`, a day inside the engine's range.
LunarMonth MonthHolding(sys_days day) {
    const int code = GetLunarCode(Date{day});
    const int dayOfMonth = std::abs(code) % 100;
    LunarMonth month;
    month.Month = code / 100;
    month.First = day - days(dayOfMonth - 1);
    const sys_days thirtieth = month.First + days(29);
    if (dayOfMonth < 30 && thirtieth <= kLunarLastDay)
        month.Length = std::abs(GetLunarCode(Date{thirtieth})) % 100 == 30 ? 30 : 29;
    return month;
}

// The day of lunar month `month` (1..12), day `day` (1..30) in the lunar year that begins
// in Gregorian year `lunarYear`; in the leap month of that number when `leap` and the
// year has one. Nothing when the day lies outside the engine's range.
std::optional<sys_days> LunarDayInYear(int lunarYear, int month, int day, bool leap) {
    // A day near the middle of the month in a year with a mid-range new year. The new
    // year falls between 21 January and 20 February, so this day lies in the same lunar
    // year (20 February .. about 11 January) and at most a month or two from the target.
    const sys_days estimate = sys_days{std::chrono::year{lunarYear} / std::chrono::February / 5} +
                              days((month - 1) * 2953 / 100 + 15);
    LunarMonth current = MonthHolding(std::clamp(estimate, kLunarFirstDay, kLunarLastDay));
    const int target = month * 2;
    for (int step = 0; Ordinal(current.Month) != target; ++step) {
        if (step > 13) return std::nullopt;
        if (Ordinal(current.Month) < target) {
            const sys_days next = current.First + days(current.Length);
            if (next > kLunarLastDay) return std::nullopt;
            current = MonthHolding(next);
        } else {
            const sys_days previous = current.First - days(1);
            if (previous < kLunarFirstDay) return std::nullopt;
            current = MonthHolding(previous);
        }
    }
    if (leap) {
        const sys_days next = current.First + days(current.Length);
        if (next <= kLunarLastDay && GetLunarCode(Date{next}) == -(month * 100 + 1))
            current = MonthHolding(next);
    }
    const sys_days result = current.First + days(std::min(day, current.Length) - 1);
    if (result < kLunarFirstDay || result > kLunarLastDay) return std::nullopt;
    return result;
}

// The Gregorian year in which the lunar year holding `day` begins.
int LunarYearOf(sys_days day, int code) {
    const Date date{day};
    const int year = int(date.year());
    const int month = std::abs(code) / 100;
    return unsigned(date.month()) <= 2 && month >= 11 ? year - 1 : year;
}

std::optional<Date> NextLunarYearly(Date start, Date from) {
    const int startCode = GetLunarCode(start);
    if (startCode == 0) return std::nullopt;
    const sys_days first{from};
    if (first > kLunarLastDay) return std::nullopt;
    const int month = std::abs(startCode) / 100;
    const int day = std::abs(startCode) % 100;
    const bool leap = startCode < 0;
    // `from` is on or after the start date, which lies inside the range.
    const int lunarYear = LunarYearOf(first, GetLunarCode(from));
    // The next lunar year's day always lies later; only the range's end can take it away.
    for (int year = lunarYear; year <= std::min(lunarYear + 1, kLunarLastYear); ++year) {
        const auto occurrence = LunarDayInYear(year, month, day, leap);
        if (occurrence && *occurrence >= first) return Date{*occurrence};
    }
    return std::nullopt;
}

}  // namespace

bool IsCalendarKind(RepeatKind kind) {
    return kind == RepeatKind::Monthly || kind == RepeatKind::Yearly ||
           kind == RepeatKind::LunarYearly;
}

std::optional<Date> NextOccurrence(const Recurrence& recurrence, Date from) {
    const Date start = recurrence.Start;
    if (!start.ok() || !from.ok()) return std::nullopt;
    from = std::max(from, start);
    switch (recurrence.Kind) {
        case RepeatKind::Once:
            return from == start ? std::optional<Date>(start) : std::nullopt;
        case RepeatKind::Daily:
            return from;
        case RepeatKind::Weekly:
            return NextWeekly(recurrence.Weekdays, from);
        case RepeatKind::Monthly:
            return NextMonthly(start, from);
        case RepeatKind::Yearly:
            return NextYearly(start, from);
        case RepeatKind::LunarYearly:
            return NextLunarYearly(start, from);
    }
    return std::nullopt;
}

bool OccursOn(const Recurrence& recurrence, Date day) {
    return day.ok() && NextOccurrence(recurrence, day) == day;
}

std::string LunarDateText(Date date) {
    const int code = GetLunarCode(date);
    if (code == 0) return {};
    const int month = std::abs(code) / 100;
    const int day = std::abs(code) % 100;
    std::string text = "农历 ";
    if (code < 0) text += "闰";
    text += LunarMonthChars[static_cast<std::size_t>(month - 1)];
    text += "月";
    text += LunarDayNames[static_cast<std::size_t>(day - 1)];
    return text;
}

std::string_view FormatRepeatKind(RepeatKind kind) {
    switch (kind) {
        case RepeatKind::Monthly:
            return "monthly";
        case RepeatKind::Yearly:
            return "yearly";
        case RepeatKind::LunarYearly:
            return "lunar-yearly";
        default:
            return "";
    }
}

std::optional<RepeatKind> ParseRepeatKind(std::string_view value) {
    for (const RepeatKind kind : {RepeatKind::Monthly, RepeatKind::Yearly, RepeatKind::LunarYearly})
        if (value == FormatRepeatKind(kind)) return kind;
    return std::nullopt;
}

RepeatFlags RepeatFlagsFor(RepeatKind kind, WeekdaySet weekdays) {
    switch (kind) {
        case RepeatKind::Once:
            return {.IsOnlyThisDay = true};
        case RepeatKind::Daily:
            return {.IsEveryDay = true};
        case RepeatKind::Weekly:
            return {.IsEveryWeek = true, .Weekdays = weekdays};
        default:
            return {.IsEveryWeek = true};
    }
}

RepeatKind ReadRepeatKind(const RepeatFlags& flags, std::optional<std::string_view> storedKind) {
    if (storedKind) {
        const auto kind = ParseRepeatKind(*storedKind);
        if (kind && flags == RepeatFlagsFor(*kind, {})) return *kind;
    }
    if (flags.IsOnlyThisDay) return RepeatKind::Once;
    if (flags.IsEveryWeek) return RepeatKind::Weekly;
    return RepeatKind::Daily;
}

}  // namespace quillot
