#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/DateCn.h"
#include "core/DateText.h"
#include "core/Recurrence.h"

namespace quillot {
namespace {

using namespace std::chrono;

constexpr Date Ymd(int y, unsigned m, unsigned d) {
    return Date{year{y}, month{m}, day{d}};
}

constexpr Date kFirstDay = Ymd(1901, 1, 1);
constexpr Date kLastDay = Ymd(2100, 12, 31);

Date NextDay(Date date) {
    return Date{sys_days{date} + days{1}};
}

// Every day on which the reminder falls, from its start to 2100-12-31, by following
// NextOccurrence from each occurrence to the day after it.
std::vector<Date> OccurrencesThrough2100(const Recurrence& recurrence) {
    std::vector<Date> result;
    std::optional<Date> next = NextOccurrence(recurrence, recurrence.Start);
    while (next && *next <= kLastDay) {
        result.push_back(*next);
        next = NextOccurrence(recurrence, NextDay(*next));
    }
    return result;
}

// --- What the engine says, day by day ----------------------------------------------------

// One lunar month as the engine shows it within 1901..2100: the months at both ends are
// cut off by the range.
struct SeenMonth {
    Date FirstSeen;
    int FirstDayNumber = 0;
    int LastDayNumber = 0;
    bool EndSeen = false;  // the following month starts inside the range
};

// The lunar months of every lunar year, keyed by (the Gregorian year in which that lunar
// year's 正月初一 falls, the month code / 100), built from GetLunarCode of every day. A
// lunar year begins on the day whose code is 101; the days before the first such day
// belong to the lunar year 1900.
class LunarCalendarSeen {
public:
    static const LunarCalendarSeen& Instance() {
        static const LunarCalendarSeen seen;
        return seen;
    }

    const SeenMonth* Find(int lunarYear, int month) const {
        const auto found = months_.find({lunarYear, month});
        return found == months_.end() ? nullptr : &found->second;
    }

    // The day the rule gives in `lunarYear` for a reminder of lunar code `code`, or nothing
    // when the range cuts it off.
    std::optional<Date> Expected(int lunarYear, int code) const {
        const int month = std::abs(code) / 100;
        const int day = std::abs(code) % 100;
        const SeenMonth* seen = code < 0 ? Find(lunarYear, -month) : nullptr;
        if (seen == nullptr) seen = Find(lunarYear, month);
        if (seen == nullptr) return std::nullopt;
        int target = day;
        if (target > seen->LastDayNumber) {
            if (!seen->EndSeen) return std::nullopt;
            target = seen->LastDayNumber;
        }
        if (target < seen->FirstDayNumber) return std::nullopt;
        return Date{sys_days{seen->FirstSeen} + days{target - seen->FirstDayNumber}};
    }

    int LunarYearOf(Date date) const { return lunarYearOfDay_.at(sys_days{date}); }

private:
    LunarCalendarSeen() {
        int lunarYear = 1900;
        SeenMonth* current = nullptr;
        for (Date date = kFirstDay; date <= kLastDay; date = NextDay(date)) {
            const int code = GetLunarCode(date);
            const int dayNumber = std::abs(code) % 100;
            if (code == 101) lunarYear = int(date.year());
            if (current == nullptr || dayNumber == 1) {
                if (current != nullptr) current->EndSeen = true;
                current = &months_[{lunarYear, code / 100}];
                current->FirstSeen = date;
                current->FirstDayNumber = dayNumber;
            }
            current->LastDayNumber = dayNumber;
            lunarYearOfDay_[sys_days{date}] = lunarYear;
        }
    }

    std::map<std::pair<int, int>, SeenMonth> months_;
    std::map<sys_days, int> lunarYearOfDay_;
};

// --- Lunar yearly over the whole range ----------------------------------------------------

struct LunarCase {
    const char* what;
    Date start;
    int code;  // the engine's code of the start date, as a check on the case itself
};

const LunarCase kLunarCases[] = {
    {"中秋", Ymd(2023, 9, 29), 815},
    {"leap 2nd month of 2023, first day", Ymd(2023, 3, 22), -201},
    {"leap 2nd month of 2023, last day", Ymd(2023, 4, 19), -229},
    {"leap 6th month of 2025, first day", Ymd(2025, 7, 25), -601},
    {"leap 6th month of 2025, last day", Ymd(2025, 8, 22), -629},
    {"leap 11th month of 2033, running into 2034", Ymd(2034, 1, 19), -1129},
    {"leap 11th month of 2033, first day", Ymd(2033, 12, 22), -1101},
    {"三十 of a leap month (2055 闰六月)", Ymd(2055, 8, 22), -630},
    {"三十 of an ordinary month (腊月, 除夕)", Ymd(2100, 2, 8), 1230},
    {"三十 of 1901's second month", Ymd(1901, 4, 18), 230},
    {"11th month of the lunar year 1900", Ymd(1901, 1, 1), 1111},
    {"12th month of the lunar year 1900", Ymd(1901, 2, 18), 1230},
    {"正月初一", Ymd(1901, 2, 19), 101},
    {"last day of the range", Ymd(2100, 12, 31), 1201},
};

void PrintTo(const LunarCase& c, std::ostream* out) {
    *out << c.what << " (" << FormatDate(c.start) << ")";
}

class LunarYearlyOverRange : public testing::TestWithParam<LunarCase> {};

TEST_P(LunarYearlyOverRange, FallsOnceEveryLunarYearOnTheEnginesDay) {
    const LunarCase& c = GetParam();
    ASSERT_EQ(GetLunarCode(c.start), c.code) << c.what;
    const LunarCalendarSeen& seen = LunarCalendarSeen::Instance();
    const Recurrence recurrence{RepeatKind::LunarYearly, c.start};
    const std::vector<Date> occurrences = OccurrencesThrough2100(recurrence);
    ASSERT_FALSE(occurrences.empty());
    EXPECT_EQ(occurrences.front(), c.start) << "a reminder falls on its own start day";

    // Lunar to solar, checked by the engine's solar to lunar: each occurrence has the
    // start's lunar date, or the last day of a shorter month, or the ordinary month in a
    // year without that leap month; and there is one occurrence in every lunar year.
    std::vector<Date> expected;
    for (int lunarYear = seen.LunarYearOf(c.start); lunarYear <= kLunarLastYear; ++lunarYear)
        if (const auto day = seen.Expected(lunarYear, c.code)) expected.push_back(*day);
    EXPECT_EQ(occurrences, expected) << c.what;
    for (const Date occurrence : occurrences) {
        const int code = GetLunarCode(occurrence);
        EXPECT_EQ(std::abs(code) / 100, std::abs(c.code) / 100) << FormatDate(occurrence);
        EXPECT_LE(std::abs(code) % 100, std::abs(c.code) % 100) << FormatDate(occurrence);
        if (std::abs(code) % 100 < std::abs(c.code) % 100) {
            EXPECT_EQ(std::abs(GetLunarCode(NextDay(occurrence))) % 100, 1)
                << FormatDate(occurrence) << " is not the last day of its month";
        }
        if (c.code > 0) {
            EXPECT_GT(code, 0) << FormatDate(occurrence);
        }
    }

    // Solar to lunar: every day the engine names with the start's lunar date is one.
    for (Date date = c.start; date <= kLastDay; date = NextDay(date)) {
        if (GetLunarCode(date) == c.code) {
            EXPECT_TRUE(OccursOn(recurrence, date)) << c.what << ": " << FormatDate(date);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LunarYearlyOverRange, testing::ValuesIn(kLunarCases));

// Every lunar day of a year with a leap month, as a start date: a sweep over the lunar
// year 2023 (闰二月) against the engine's months.
TEST(LunarYearly, EveryStartDayOfALeapYearMatchesTheEngine) {
    const LunarCalendarSeen& seen = LunarCalendarSeen::Instance();
    for (Date start = Ymd(2023, 1, 22); start < Ymd(2024, 2, 10); start = NextDay(start)) {
        const int code = GetLunarCode(start);
        const Recurrence recurrence{RepeatKind::LunarYearly, start};
        for (int lunarYear = 2024; lunarYear <= 2100; lunarYear += 7) {
            const auto from = seen.Expected(lunarYear - 1, code);
            ASSERT_TRUE(from);
            EXPECT_EQ(NextOccurrence(recurrence, NextDay(*from)), seen.Expected(lunarYear, code))
                << "start " << FormatDate(start) << ", lunar year " << lunarYear;
        }
    }
}

// Dates taken from published almanacs, not from the engine.
TEST(LunarYearly, KnownFestivalAndLeapMonthDates) {
    struct Case {
        Date start;
        Date from;
        Date expected;
    };
    const Case cases[] = {
        {Ymd(2023, 9, 29), Ymd(2077, 1, 1), Ymd(2077, 10, 1)},   // 中秋
        {Ymd(2023, 1, 22), Ymd(2100, 1, 1), Ymd(2100, 2, 9)},    // 春节
        {Ymd(2023, 1, 22), Ymd(2061, 1, 21), Ymd(2061, 1, 21)},  // 春节 on its earliest day
        {Ymd(2052, 9, 23), Ymd(2071, 1, 1), Ymd(2071, 9, 24)},   // 闰八月初一 in 2071
        {Ymd(2052, 9, 23), Ymd(2090, 1, 1), Ymd(2090, 9, 24)},   // and in 2090
        {Ymd(2055, 8, 22), Ymd(2074, 1, 1), Ymd(2074, 8, 21)},  // 闰六月三十 in a 29-day 闰六
        {Ymd(2055, 8, 22), Ymd(2093, 1, 1), Ymd(2093, 8, 21)},  // and in a 30-day one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextOccurrence({RepeatKind::LunarYearly, c.start}, c.from), c.expected)
            << FormatDate(c.start) << " from " << FormatDate(c.from);
    }
}

TEST(LunarYearly, OutsideTheEnginesRangeThereIsNoOccurrence) {
    // A start date the engine cannot convert never falls.
    const Recurrence before{RepeatKind::LunarYearly, Ymd(1900, 12, 31)};
    EXPECT_FALSE(NextOccurrence(before, Ymd(1950, 1, 1)));
    EXPECT_FALSE(OccursOn(before, Ymd(1900, 12, 31)));
    EXPECT_FALSE(NextOccurrence({RepeatKind::LunarYearly, Ymd(2101, 1, 1)}, Ymd(2101, 1, 1)));
    // After the last occurrence inside the range, none: 春节 2101 is beyond the tables.
    const Recurrence springFestival{RepeatKind::LunarYearly, Ymd(2023, 1, 22)};
    EXPECT_FALSE(NextOccurrence(springFestival, Ymd(2100, 2, 10)));
    EXPECT_FALSE(NextOccurrence(springFestival, Ymd(2150, 1, 1)));
    // 腊月 of the lunar year 2100 begins on 2100-12-31: its later days lie beyond.
    EXPECT_FALSE(NextOccurrence({RepeatKind::LunarYearly, Ymd(2023, 1, 21)}, Ymd(2100, 12, 1)));
}

// --- Gregorian kinds ------------------------------------------------------------------

unsigned LastDayOfMonth(int y, unsigned m) {
    unsigned d = 31;
    while (!Ymd(y, m, d).ok()) --d;
    return d;
}

struct GregorianCase {
    RepeatKind kind;
    Date start;
};

class GregorianOverRange : public testing::TestWithParam<GregorianCase> {};

// Every day from the start to 2100 is asked, and the answer compared with a month-by-month
// count of the same rule.
TEST_P(GregorianOverRange, FallsOnTheStartDayOrTheMonthsLastDay) {
    const GregorianCase& c = GetParam();
    const Recurrence recurrence{c.kind, c.start};
    const unsigned startDay = unsigned(c.start.day());
    std::vector<Date> expected;
    for (int y = int(c.start.year()); y <= kLunarLastYear; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            if (c.kind == RepeatKind::Yearly && m != unsigned(c.start.month())) continue;
            const Date date = Ymd(y, m, std::min(startDay, LastDayOfMonth(y, m)));
            if (date >= c.start) expected.push_back(date);
        }
    }
    EXPECT_EQ(OccurrencesThrough2100(recurrence), expected);

    std::vector<Date> daysFound;
    for (Date date = kFirstDay; date <= kLastDay; date = NextDay(date))
        if (OccursOn(recurrence, date)) daysFound.push_back(date);
    EXPECT_EQ(daysFound, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GregorianOverRange,
                         testing::Values(GregorianCase{RepeatKind::Monthly, Ymd(1901, 1, 31)},
                                         GregorianCase{RepeatKind::Monthly, Ymd(2024, 1, 30)},
                                         GregorianCase{RepeatKind::Monthly, Ymd(2023, 2, 28)},
                                         GregorianCase{RepeatKind::Monthly, Ymd(2024, 3, 15)},
                                         GregorianCase{RepeatKind::Yearly, Ymd(1904, 2, 29)},
                                         GregorianCase{RepeatKind::Yearly, Ymd(2024, 2, 29)},
                                         GregorianCase{RepeatKind::Yearly, Ymd(2023, 12, 31)},
                                         GregorianCase{RepeatKind::Yearly, Ymd(1901, 1, 1)}));

TEST(GregorianKinds, ShortMonthsAndCommonYears) {
    struct Case {
        RepeatKind kind;
        Date start;
        Date from;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {RepeatKind::Monthly, Ymd(2024, 1, 31), Ymd(2024, 2, 1), Ymd(2024, 2, 29)},
        {RepeatKind::Monthly, Ymd(2024, 1, 31), Ymd(2025, 2, 1), Ymd(2025, 2, 28)},
        {RepeatKind::Monthly, Ymd(2024, 1, 31), Ymd(2024, 4, 1), Ymd(2024, 4, 30)},
        {RepeatKind::Monthly, Ymd(2024, 1, 31), Ymd(2024, 5, 1), Ymd(2024, 5, 31)},
        {RepeatKind::Monthly, Ymd(2024, 1, 31), Ymd(2024, 2, 29), Ymd(2024, 2, 29)},
        {RepeatKind::Monthly, Ymd(2024, 1, 31), Ymd(2024, 12, 31), Ymd(2024, 12, 31)},
        {RepeatKind::Monthly, Ymd(2024, 1, 31), Ymd(2023, 1, 1), Ymd(2024, 1, 31)},
        {RepeatKind::Yearly, Ymd(2024, 2, 29), Ymd(2024, 3, 1), Ymd(2025, 2, 28)},
        {RepeatKind::Yearly, Ymd(2024, 2, 29), Ymd(2027, 3, 1), Ymd(2028, 2, 29)},
        {RepeatKind::Yearly, Ymd(2096, 2, 29), Ymd(2097, 1, 1), Ymd(2097, 2, 28)},
        {RepeatKind::Yearly, Ymd(2096, 2, 29), Ymd(2100, 1, 1), Ymd(2100, 2, 28)},
        {RepeatKind::Yearly, Ymd(2023, 12, 31), Ymd(2024, 1, 1), Ymd(2024, 12, 31)},
        // Gregorian kinds go on past the lunar range.
        {RepeatKind::Yearly, Ymd(2023, 5, 1), Ymd(2200, 6, 1), Ymd(2201, 5, 1)},
        {RepeatKind::Monthly, Ymd(2023, 5, 31), Ymd(2200, 6, 1), Ymd(2200, 6, 30)},
        // A start date that is not a real day never falls.
        {RepeatKind::Monthly, Ymd(2023, 2, 30), Ymd(2023, 1, 1), std::nullopt},
        {RepeatKind::Yearly, Ymd(2023, 2, 29), Ymd(2023, 1, 1), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextOccurrence({c.kind, c.start}, c.from), c.expected)
            << int(c.kind) << " start " << FormatDate(c.start) << " from " << FormatDate(c.from);
    }
}

TEST(OldKinds, OnceDailyAndWeekly) {
    const Date start = Ymd(2024, 6, 5);  // a Wednesday
    const WeekdaySet mondayAndFriday = WeekdaySet{Monday, Friday};
    struct Case {
        Recurrence recurrence;
        Date from;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {{RepeatKind::Once, start}, Ymd(2024, 6, 1), start},
        {{RepeatKind::Once, start}, start, start},
        {{RepeatKind::Once, start}, Ymd(2024, 6, 6), std::nullopt},
        {{RepeatKind::Daily, start}, Ymd(2024, 6, 1), start},
        {{RepeatKind::Daily, start}, Ymd(2030, 1, 1), Ymd(2030, 1, 1)},
        {{RepeatKind::Weekly, start, mondayAndFriday}, Ymd(2024, 6, 1), Ymd(2024, 6, 7)},
        {{RepeatKind::Weekly, start, mondayAndFriday}, Ymd(2024, 6, 8), Ymd(2024, 6, 10)},
        {{RepeatKind::Weekly, start, WeekdaySet{Sunday}}, Ymd(2024, 6, 9), Ymd(2024, 6, 9)},
        {{RepeatKind::Weekly, start, {}}, Ymd(2024, 6, 1), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextOccurrence(c.recurrence, c.from), c.expected)
            << int(c.recurrence.Kind) << " from " << FormatDate(c.from);
    }
    EXPECT_FALSE(OccursOn({RepeatKind::Daily, start}, Ymd(2024, 6, 4)));
    EXPECT_TRUE(OccursOn({RepeatKind::Weekly, start, mondayAndFriday}, Ymd(2024, 6, 10)));
    EXPECT_FALSE(OccursOn({RepeatKind::Weekly, start, mondayAndFriday}, Ymd(2024, 6, 11)));
    EXPECT_FALSE(OccursOn({RepeatKind::Weekly, start, mondayAndFriday}, Ymd(2024, 6, 3)))
        << "a Monday before the start";
}

// --- The editor's lunar date ----------------------------------------------------------

TEST(LunarDateText, NamesTheLunarMonthAndDay) {
    const std::pair<Date, const char*> cases[] = {
        {Ymd(2023, 9, 29), "农历 八月十五"},
        {Ymd(2023, 1, 22), "农历 正月初一"},
        {Ymd(2023, 3, 22), "农历 闰二月初一"},
        {Ymd(2033, 12, 22), "农历 闰冬月初一"},
        {Ymd(2100, 2, 8), "农历 腊月三十"},
        {Ymd(2100, 12, 31), "农历 腊月初一"},
        {Ymd(1900, 12, 31), ""},
        {Ymd(2101, 1, 1), ""},
        {Ymd(2023, 2, 30), ""},
    };
    for (const auto& [date, text] : cases) EXPECT_EQ(LunarDateText(date), text) << FormatDate(date);
}

// --- Stored form ---------------------------------------------------------------------

TEST(RepeatKindStoredForm, EveryKindReadsBackAsWritten) {
    const WeekdaySet weekdays = WeekdaySet{Tuesday, Saturday};
    for (const RepeatKind kind :
         {RepeatKind::Once, RepeatKind::Daily, RepeatKind::Weekly, RepeatKind::Monthly,
          RepeatKind::Yearly, RepeatKind::LunarYearly}) {
        const RepeatFlags flags = RepeatFlagsFor(kind, weekdays);
        const std::string_view value = FormatRepeatKind(kind);
        EXPECT_EQ(value.empty(), !IsCalendarKind(kind));
        const std::optional<std::string_view> stored =
            value.empty() ? std::nullopt : std::optional<std::string_view>(value);
        EXPECT_EQ(ReadRepeatKind(flags, stored), kind) << int(kind);
        if (IsCalendarKind(kind)) {
            EXPECT_EQ(ParseRepeatKind(value), kind);
            // What a program knowing only the old keys sees: not a one-day or daily
            // reminder, and a weekly one on no weekday, which its due rule never fires.
            EXPECT_FALSE(flags.IsOnlyThisDay);
            EXPECT_FALSE(flags.IsEveryDay);
            EXPECT_TRUE(flags.IsEveryWeek);
            EXPECT_TRUE(flags.Weekdays.empty());
        } else if (kind == RepeatKind::Weekly) {
            EXPECT_EQ(flags.Weekdays, weekdays);
        }
    }
    EXPECT_EQ(FormatRepeatKind(RepeatKind::Monthly), "monthly");
    EXPECT_EQ(FormatRepeatKind(RepeatKind::Yearly), "yearly");
    EXPECT_EQ(FormatRepeatKind(RepeatKind::LunarYearly), "lunar-yearly");
}

TEST(RepeatKindStoredForm, UnknownValuesAndOldEditsReadAsTheOldKeysSay) {
    const RepeatFlags marker = RepeatFlagsFor(RepeatKind::Yearly, {});
    const RepeatFlags daily = RepeatFlagsFor(RepeatKind::Daily, {});
    const RepeatFlags once = RepeatFlagsFor(RepeatKind::Once, {});
    const RepeatFlags friday = RepeatFlagsFor(RepeatKind::Weekly, WeekdaySet{Friday});
    struct Case {
        RepeatFlags flags;
        std::optional<std::string_view> stored;
        RepeatKind expected;
    };
    const Case cases[] = {
        {marker, std::nullopt, RepeatKind::Weekly},   // no key: the old weekly kind
        {marker, "fortnightly", RepeatKind::Weekly},  // unknown value
        {marker, "", RepeatKind::Weekly},
        {marker, "Yearly", RepeatKind::Weekly},  // values are ours, compared exactly
        {marker, "lunar-yearly", RepeatKind::LunarYearly},
        {daily, "lunar-yearly", RepeatKind::Daily},  // re-saved by the old editor
        {once, "monthly", RepeatKind::Once},
        {friday, "yearly", RepeatKind::Weekly},
        {daily, std::nullopt, RepeatKind::Daily},
        {RepeatFlags{}, std::nullopt, RepeatKind::Daily},  // no flag: due every day
        {RepeatFlags{.IsOnlyThisDay = true, .IsEveryWeek = true}, std::nullopt, RepeatKind::Once},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadRepeatKind(c.flags, c.stored), c.expected)
            << (c.stored ? std::string(*c.stored) : "(absent)");
    }
    EXPECT_FALSE(ParseRepeatKind("weekly"));
    EXPECT_FALSE(ParseRepeatKind("once"));
}

}  // namespace
}  // namespace quillot
