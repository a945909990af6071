/*
 * Exercises the Chinese calendar routines of core/DateCn.h: Gregorian parts, lunar codes and
 * names, year names, solar terms, festivals and star signs. Tests come in two kinds: tables of
 * chosen dates with the expected answer, and walks over whole years or over the 1901 to 2100 span
 * that check rules holding between neighbouring days. The walks lean on the signed lunar code, so
 * a fault in GetLunarCode also shows up in the year-name, festival and naming tests. No state is
 * shared between tests; the small date helpers and the LunarCase table serve them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/DateCn.h"
#include "support/Fixtures.h"

namespace quillot {
namespace {

using namespace std::chrono;

using testing::Ymd;

// Goes through a day count, so the month and year roll over by themselves: 2033-12-31 gives
// 2034-01-01. Pass only dates that exist, because sys_days has no specified value for a bad month.
Date NextDay(Date date) {
    return Date{sys_days{date} + days{1}};
}
Date PreviousDay(Date date) {
    return Date{sys_days{date} - days{1}};
}

// Reads the three fields without converting the date, so dates that do not exist, such as
// 2011-13-01, still print as given in failure messages. Sixteen bytes hold the longest text used
// here, "-32767-01-01", with its terminator.
std::string Iso(Date date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    return text;
}

// --- Gregorian components ---------------------------------------------------------------

TEST(DateCnGregorian, ComponentsAndDayOfYear) {
    const Date date = Ymd(2012, 2, 29);
    EXPECT_EQ(GetDateYear(date), 2012);
    EXPECT_EQ(GetDateMonth(date), 2);
    EXPECT_EQ(GetDateDay(date), 29);

    struct Case {
        Date date;
        int dayOfYear;
    };
    // Leap years decide most of these numbers. 2012-02-29 is 31 + 29 = 60, which is also the
    // number of 2011-03-01, and 2100 has 365 days although 2096 and 2104 are leap years. A date
    // that does not exist must give 0.
    for (const Case& c :
         {Case{Ymd(2011, 1, 1), 1}, Case{Ymd(2012, 2, 29), 60}, Case{Ymd(2012, 3, 1), 61},
          Case{Ymd(2011, 3, 1), 60}, Case{Ymd(2012, 12, 31), 366}, Case{Ymd(2011, 12, 31), 365},
          Case{Ymd(2100, 12, 31), 365}, Case{Ymd(2000, 12, 31), 366}, Case{Ymd(2011, 2, 30), 0},
          Case{Ymd(2011, 13, 1), 0}}) {
        EXPECT_EQ(GetDayOfYear(c.date), c.dayOfYear) << Iso(c.date);
    }
}

// --- Lunar date ----------------------------------------------------------------------------

struct LunarCase {
    Date date;
    // Month times 100 plus day, negated as a whole in a leap month, and 0 when there is no lunar
    // date. 430 is the 30th of the 4th month; -401 is the 1st of the leap 4th month.
    int code;
    // An ordinary month ends in 月; a leap month puts 闰 in front and drops the 月, so 冬月 becomes 闰冬.
    // Both names are empty when the code is 0.
    const char* monthName;
    const char* dayName;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LunarCase. Without it a failing parameter would be printed as raw bytes instead of a date.
void PrintTo(const LunarCase& c, std::ostream* out) {
    *out << Iso(c.date);
}

// An empty fixture that only carries the parameter; TEST_P needs a class to bind the LunarCase
// rows to.
class LunarDateTest : public ::testing::TestWithParam<LunarCase> {};

TEST_P(LunarDateTest, CodeAndNames) {
    const LunarCase& c = GetParam();
    EXPECT_EQ(GetLunarCode(c.date), c.code);
    EXPECT_EQ(GetLunarMonthName(c.date), c.monthName);
    EXPECT_EQ(GetLunarDayName(c.date), c.dayName);
}

// Most rows come in pairs on either side of a month or year change, so a month one day too long or
// too short fails on at least one of them. When adding rows, include the last day of the old month
// as well as the first of the new one.
INSTANTIATE_TEST_SUITE_P(
    TableEdges, LunarDateTest,
    ::testing::Values(
        // The first year of the table: 11th month running on 1 January, 29 days long.
        LunarCase{Ymd(1901, 1, 1), 1111, "冬月", "十一"},
        LunarCase{Ymd(1901, 1, 19), 1129, "冬月", "廿九"},
        LunarCase{Ymd(1901, 1, 20), 1201, "腊月", "初一"},
        LunarCase{Ymd(1901, 2, 18), 1230, "腊月", "三十"},
        LunarCase{Ymd(1901, 2, 19), 101, "正月", "初一"},
        // A lunar month running on across the Gregorian new year.
        LunarCase{Ymd(2010, 12, 31), 1126, "冬月", "廿六"},
        LunarCase{Ymd(2011, 1, 1), 1127, "冬月", "廿七"},
        LunarCase{Ymd(2011, 2, 3), 101, "正月", "初一"},
        // The leap 4th month of 2012.
        LunarCase{Ymd(2012, 5, 20), 430, "四月", "三十"},
        LunarCase{Ymd(2012, 5, 21), -401, "闰四", "初一"},
        LunarCase{Ymd(2012, 6, 18), -429, "闰四", "廿九"},
        LunarCase{Ymd(2012, 6, 19), 501, "五月", "初一"},
        // A leap 11th month that runs over 1 January: the sign comes from 31 December.
        LunarCase{Ymd(2033, 12, 22), -1101, "闰冬", "初一"},
        LunarCase{Ymd(2033, 12, 31), -1110, "闰冬", "初十"},
        LunarCase{Ymd(2034, 1, 1), -1111, "闰冬", "十一"},
        LunarCase{Ymd(2034, 1, 20), 1201, "腊月", "初一"},
        // Month starts on the UTC+8 side of a new moon close to midnight.
        LunarCase{Ymd(1989, 8, 1), 630, "六月", "三十"},
        LunarCase{Ymd(1989, 8, 2), 701, "七月", "初一"},
        LunarCase{Ymd(1989, 8, 30), 729, "七月", "廿九"},
        LunarCase{Ymd(1989, 8, 31), 801, "八月", "初一"},
        LunarCase{Ymd(2013, 6, 7), 429, "四月", "廿九"},
        LunarCase{Ymd(2013, 6, 8), 501, "五月", "初一"},
        LunarCase{Ymd(2013, 7, 7), 530, "五月", "三十"},
        LunarCase{Ymd(2013, 7, 8), 601, "六月", "初一"},
        // Month starts kept in Beijing local mean time before 1929.
        LunarCase{Ymd(1914, 11, 17), 1001, "十月", "初一"},
        LunarCase{Ymd(1916, 2, 3), 101, "正月", "初一"},
        LunarCase{Ymd(1906, 4, 24), 401, "四月", "初一"},
        // Across 2050 and the extension to 2100.
        LunarCase{Ymd(2050, 12, 31), 1118, "冬月", "十八"},
        LunarCase{Ymd(2051, 1, 1), 1119, "冬月", "十九"},
        LunarCase{Ymd(2051, 2, 10), 1229, "腊月", "廿九"},
        LunarCase{Ymd(2051, 2, 11), 101, "正月", "初一"},
        LunarCase{Ymd(2060, 2, 1), 1229, "腊月", "廿九"},
        LunarCase{Ymd(2084, 2, 6), 101, "正月", "初一"},
        LunarCase{Ymd(2100, 2, 8), 1230, "腊月", "三十"},
        LunarCase{Ymd(2100, 2, 9), 101, "正月", "初一"},
        LunarCase{Ymd(2100, 2, 28), 120, "正月", "二十"},
        LunarCase{Ymd(2100, 3, 1), 121, "正月", "廿一"},
        LunarCase{Ymd(2100, 12, 31), 1201, "腊月", "初一"},
        // Disputed month starts close to midnight, as the tables take them.
        LunarCase{Ymd(2057, 9, 29), 901, "九月", "初一"},
        LunarCase{Ymd(2089, 9, 4), 801, "八月", "初一"},
        LunarCase{Ymd(2097, 8, 7), 701, "七月", "初一"},
        // Outside the table, and dates that do not exist: no lunar date.
        LunarCase{Ymd(1900, 12, 31), 0, "", ""}, LunarCase{Ymd(2101, 1, 1), 0, "", ""},
        LunarCase{Ymd(1, 1, 1), 0, "", ""}, LunarCase{Ymd(-32767, 1, 1), 0, "", ""},
        LunarCase{Ymd(9999, 12, 31), 0, "", ""}, LunarCase{Ymd(2011, 2, 29), 0, "", ""},
        LunarCase{Ymd(2011, 2, 30), 0, "", ""}, LunarCase{Ymd(2011, 4, 31), 0, "", ""},
        LunarCase{Ymd(2011, 13, 1), 0, "", ""}, LunarCase{Ymd(2011, 0, 1), 0, "", ""},
        LunarCase{Ymd(2011, 1, 0), 0, "", ""}, LunarCase{Ymd(2011, 1, 32), 0, "", ""},
        LunarCase{Ymd(2100, 2, 29), 0, "", ""}));

// Checks the opening day from both sides: the day itself must be 101 and the day before must not
// already belong to the 1st month.
TEST(LunarDate, FirstDaysOfTheLunarYear) {
    for (const Date date : {Ymd(1949, 1, 29), Ymd(2000, 2, 5), Ymd(2011, 2, 3), Ymd(2012, 1, 23),
                            Ymd(2020, 1, 25), Ymd(2033, 1, 31), Ymd(2050, 1, 23)}) {
        EXPECT_EQ(GetLunarCode(date), 101) << Iso(date);
        // Integer division drops the day: the eve, 1229 or 1230, gives 12. A result of 1 would
        // mean that the year had begun earlier.
        EXPECT_NE(GetLunarCode(PreviousDay(date)) / 100, 1) << Iso(date);
    }
    // The 50 new years of the extension, as month-day in their year.
    constexpr std::array<unsigned, 50> kNewYears = {
        211, 201, 219, 208, 128, 215, 204, 124, 212, 202, 121, 209, 129, 217, 205, 126, 214,
        203, 123, 211, 131, 219, 207, 127, 215, 205, 124, 212, 202, 122, 209, 129, 217, 206,
        126, 214, 203, 124, 210, 130, 218, 207, 127, 215, 205, 125, 212, 201, 121, 209};
    // The index is the offset from 2051 and the entry splits into month and day: k = 0 holds 211,
    // hence 2051-02-11, and k = 4 holds 128, hence 2055-01-28. The order of the list therefore
    // matters.
    for (int k = 0; k < 50; ++k) {
        const Date date = Ymd(2051 + k, kNewYears[k] / 100, kNewYears[k] % 100);
        EXPECT_EQ(GetLunarCode(date), 101) << Iso(date);
        EXPECT_EQ(GetLunarFestival(date), "春节") << Iso(date);
    }
}

TEST(LunarDate, LeapMonthsBeginAndEndOnTheirDays) {
    struct Leap {
        Date first;
        Date last;
        int month;  // the month the leap month repeats
    };
    // The rows from 2052 on are 18 in number, which matches the totals of the day walk below: 73
    // leap months in all less the 55 that begin by 2050.
    const std::vector<Leap> leaps = {
        {Ymd(1984, 11, 23), Ymd(1984, 12, 21), 10}, {Ymd(2012, 5, 21), Ymd(2012, 6, 18), 4},
        {Ymd(2020, 5, 23), Ymd(2020, 6, 20), 4},    {Ymd(2023, 3, 22), Ymd(2023, 4, 19), 2},
        {Ymd(2033, 12, 22), Ymd(2034, 1, 19), 11},  {Ymd(2050, 4, 21), Ymd(2050, 5, 20), 3},
        {Ymd(2052, 9, 23), Ymd(2052, 10, 21), 8},   {Ymd(2055, 7, 24), Ymd(2055, 8, 22), 6},
        {Ymd(2058, 5, 22), Ymd(2058, 6, 20), 4},    {Ymd(2061, 4, 20), Ymd(2061, 5, 18), 3},
        {Ymd(2063, 8, 24), Ymd(2063, 9, 21), 7},    {Ymd(2066, 6, 23), Ymd(2066, 7, 21), 5},
        {Ymd(2069, 5, 21), Ymd(2069, 6, 18), 4},    {Ymd(2071, 9, 24), Ymd(2071, 10, 22), 8},
        {Ymd(2074, 7, 24), Ymd(2074, 8, 21), 6},    {Ymd(2077, 5, 22), Ymd(2077, 6, 19), 4},
        {Ymd(2080, 4, 20), Ymd(2080, 5, 18), 3},    {Ymd(2082, 8, 24), Ymd(2082, 9, 21), 7},
        {Ymd(2085, 6, 22), Ymd(2085, 7, 21), 5},    {Ymd(2088, 5, 21), Ymd(2088, 6, 18), 4},
        {Ymd(2090, 9, 24), Ymd(2090, 10, 22), 8},   {Ymd(2093, 7, 23), Ymd(2093, 8, 21), 6},
        {Ymd(2096, 5, 22), Ymd(2096, 6, 19), 4},    {Ymd(2099, 3, 22), Ymd(2099, 4, 19), 2},
    };
    for (const Leap& leap : leaps) {
        // Both ends belong to the month, hence the added one: 2012-05-21 to 2012-06-18 is 28 days
        // apart, so the month has 29 days and its last code must be -429.
        const int length = int((sys_days{leap.last} - sys_days{leap.first}).count()) + 1;
        EXPECT_EQ(GetLunarCode(leap.first), -(leap.month * 100 + 1)) << Iso(leap.first);
        EXPECT_EQ(GetLunarCode(leap.last), -(leap.month * 100 + length)) << Iso(leap.last);
        // The sign matters here: the day before must lie in the ordinary month of the same number,
        // such as 430 / 100 = 4. A value of -4 would mean that the leap month had started sooner.
        EXPECT_EQ(GetLunarCode(PreviousDay(leap.first)) / 100, leap.month) << Iso(leap.first);
        // The month after a leap month is the next ordinary one: 4 leads to 501 and 11 to 1201.
        // The remainder makes a 12th month lead back to 101.
        EXPECT_EQ(GetLunarCode(NextDay(leap.last)), (leap.month % 12 + 1) * 100 + 1)
            << Iso(leap.last);
    }
}

// Every day of the table, walked in order: the structural facts that a wrong cell breaks.
TEST(LunarDate, EveryDayFollowsItsPredecessor) {
    // The span is written out here and in the other day walks, while the solar term walk takes its
    // years from kLunarFirstYear and kLunarLastYear. A change of the table's range means changing
    // these dates and the expected totals by hand.
    const sys_days first{Ymd(1901, 1, 1)};
    const sys_days last{Ymd(2100, 12, 31)};
    int leapMonths = 0;
    int leapMonthsTo2050 = 0;
    int newYears = 0;
    // Yesterday's signed code. It has no meaning on the first day, which is why the comparison
    // below skips that day.
    int previous = 0;
    std::set<int> yearsWithNewYear;
    for (sys_days day = first; day <= last; day += days{1}) {
        const Date date{day};
        const int code = GetLunarCode(date);
        // Division truncates toward zero, so the month keeps the sign of the code: -1110 / 100 is
        // -11. The day needs abs first, because the remainder of a negative code is negative too.
        const int month = code / 100;
        const int lunarDay = std::abs(code) % 100;
        // Also rejects the code 0, so every day in the span must have a lunar date. ASSERT ends
        // the walk at the first bad day; otherwise one wrong month length could fail on a long run
        // of later days.
        ASSERT_TRUE(std::abs(month) >= 1 && std::abs(month) <= 12) << Iso(date) << " " << code;
        ASSERT_TRUE(lunarDay >= 1 && lunarDay <= 30) << Iso(date) << " " << code;
        if (day != first) {
            const int previousMonth = previous / 100;
            const int previousDay = std::abs(previous) % 100;
            if (lunarDay != 1) {
                // Compares signed months, so a month cannot turn from leap to ordinary halfway,
                // not even over 1 January: -1110 on 2033-12-31 must be followed by -1111.
                ASSERT_EQ(month, previousMonth) << Iso(date);
                ASSERT_EQ(lunarDay, previousDay + 1) << Iso(date);
            } else {
                // A new month may start only after 29 or 30 days. Together with the step of one
                // per day this fixes the length of every month that ends inside the span.
                ASSERT_TRUE(previousDay == 29 || previousDay == 30) << Iso(date);
                // The sign is dropped because an ordinary and a leap month have the same
                // successor: both 4 and -4 are followed by 5, and 12 by 1.
                const int ordinaryNext = std::abs(previousMonth) % 12 + 1;
                // A leap month repeats the ordinary month just ended; never twice.
                const bool leapRepeat = previousMonth > 0 && month == -previousMonth;
                // After month 4 either 5 or -4 is accepted. After -4 only 5 is, since the repeat
                // requires a positive month before it.
                ASSERT_TRUE(month == ordinaryNext || leapRepeat)
                    << Iso(date) << " after " << previous << " comes " << code;
            }
        }
        // Counting only first days counts each leap month once, in the Gregorian year in which it
        // begins; the one of 2033-12-22 belongs to 2033 although it ends in 2034.
        if (code < 0 && lunarDay == 1) {
            ++leapMonths;
            if (date.year() <= year{2050}) ++leapMonthsTo2050;
        }
        if (code == 101) {
            ++newYears;
            // insert reports false when the year is already in the set, so a second lunar new year
            // in one Gregorian year fails here.
            EXPECT_TRUE(yearsWithNewYear.insert(int(date.year())).second) << Iso(date);
            const unsigned monthDay = unsigned(date.month()) * 100 + unsigned(date.day());
            // The new year has to fall from 21 January to 20 February, written as month times 100
            // plus day.
            EXPECT_TRUE(monthDay >= 121 && monthDay <= 220) << Iso(date);
        }
        previous = code;
    }
    EXPECT_EQ(leapMonths, 73);
    EXPECT_EQ(leapMonthsTo2050, 55);
    // One for each Gregorian year from 1901 to 2100. As the set above allows no year twice, a
    // total of 200 also means that no year lacks its new year.
    EXPECT_EQ(newYears, 200);
}

// --- Year names ------------------------------------------------------------------------------

TEST(LunarYearNames, AnimalAndGanZhi) {
    struct Case {
        Date date;
        const char* animal;
        const char* ganZhi;
    };
    // Inside the table the name changes on the lunar new year, so earlier days still bear the name
    // of the Gregorian year before. A high lunar month alone does not decide this: 2100-12-31 is
    // in the 12th month yet belongs to 2100. Year 1 lies three years before year 4, a 甲子 year, so
    // both cycles must count backwards correctly to reach 辛 and 酉.
    for (const Case& c : {
             Case{Ymd(2010, 2, 13), "丑牛", "己丑牛"},  // last day of 己丑
             Case{Ymd(2010, 2, 14), "寅虎", "庚寅虎"},  // lunar new year
             Case{Ymd(2011, 1, 1), "寅虎", "庚寅虎"},   // January, 11th month: still 2010's
             Case{Ymd(2010, 12, 31), "寅虎", "庚寅虎"},
             Case{Ymd(1984, 2, 1), "亥猪", "癸亥猪"},
             Case{Ymd(1984, 2, 2), "子鼠", "甲子鼠"},
             Case{Ymd(1901, 1, 1), "子鼠", "庚子鼠"},
             Case{Ymd(1971, 6, 1), "亥猪", "辛亥猪"},  // before the reference years
             Case{Ymd(2034, 1, 1), "丑牛", "癸丑牛"},  // a leap 11th month in January
             Case{Ymd(2051, 1, 1), "午马", "庚午马"},
             Case{Ymd(2051, 2, 11), "未羊", "辛未羊"},
             Case{Ymd(2060, 2, 1), "卯兔", "己卯兔"},
             Case{Ymd(2060, 2, 2), "辰龙", "庚辰龙"},
             Case{Ymd(2084, 2, 5), "卯兔", "癸卯兔"},
             Case{Ymd(2084, 2, 6), "辰龙", "甲辰龙"},
             Case{Ymd(2100, 2, 8), "未羊", "己未羊"},
             Case{Ymd(2100, 2, 9), "申猴", "庚申猴"},
             Case{Ymd(2100, 12, 31), "申猴", "庚申猴"},  // 12th month, but in December
             // Outside the table: the Gregorian year's names, without the new-year test.
             Case{Ymd(1900, 1, 15), "子鼠", "庚子鼠"},
             Case{Ymd(2101, 1, 15), "酉鸡", "辛酉鸡"},
             Case{Ymd(1, 1, 1), "酉鸡", "辛酉鸡"},
             Case{Ymd(2011, 2, 30), "卯兔", "辛卯兔"},
         }) {
        EXPECT_EQ(GetLunarAnimal(c.date), c.animal) << Iso(c.date);
        EXPECT_EQ(GetLunarGanZhi(c.date), c.ganZhi) << Iso(c.date);
    }
}

// The year name changes on the lunar new year and nowhere else, stepping the 60-year cycle.
TEST(LunarYearNames, ChangeExactlyOnEveryLunarNewYear) {
    // 1901-02-19 opens 辛丑 (stem 7, branch 1 counted from 甲 and 子).
    int stem = 7;
    // Stem and branch hold the name that the next new year will open, not the current one; the
    // current one is in expected.
    int branch = 1;
    // Days before 1901-02-19 still belong to lunar 1900. The animal entry already contains the
    // branch, so stem plus animal gives the full three characters, 庚子鼠.
    std::string expected = std::string(StemNames[6]) + std::string(AnimalNames[0]);  // 庚子
    for (sys_days day{Ymd(1901, 1, 1)}; day <= sys_days{Ymd(2100, 12, 31)}; day += days{1}) {
        const Date date{day};
        // The new name is set before the assertion below, so it must already hold on the new
        // year's day itself. The first change uses 7 and 1 and leaves 8 and 2 for 1902; the pair
        // repeats after 60 years, the least common multiple of 10 and 12.
        if (GetLunarCode(date) == 101) {
            expected = std::string(StemNames[stem]) + std::string(AnimalNames[branch]);
            stem = (stem + 1) % 10;
            branch = (branch + 1) % 12;
        }
        ASSERT_EQ(GetLunarGanZhi(date), expected) << Iso(date);
    }
}

// --- Solar terms ---------------------------------------------------------------------------

TEST(SolarTerms, NamedDays) {
    struct Case {
        Date date;
        int index;
        const char* name;
    };
    // Terms are numbered from 1 in January, two to a month, so month m holds 2m - 1 and 2m: June
    // has 11 and 12, and 夏至 is 12. An index of 0 means no term.
    for (const Case& c : {
             Case{Ymd(2011, 1, 6), 1, "小寒"},
             Case{Ymd(2011, 2, 4), 3, "立春"},
             Case{Ymd(2011, 4, 5), 7, "清明"},
             Case{Ymd(2011, 6, 22), 12, "夏至"},
             Case{Ymd(2011, 12, 22), 24, "冬至"},
             Case{Ymd(2008, 12, 21), 24, "冬至"},
             Case{Ymd(2020, 6, 21), 12, "夏至"},
             Case{Ymd(1901, 1, 6), 1, "小寒"},
             Case{Ymd(2050, 2, 3), 3, "立春"},
             Case{Ymd(2050, 2, 18), 4, "雨水"},
             // Corrected to the UTC+8 day of the event.
             Case{Ymd(1904, 10, 9), 19, "寒露"},
             Case{Ymd(1912, 11, 22), 22, "小雪"},
             Case{Ymd(1913, 9, 23), 18, "秋分"},
             Case{Ymd(1929, 10, 9), 19, "寒露"},
             Case{Ymd(1929, 11, 23), 22, "小雪"},
             Case{Ymd(1949, 8, 23), 16, "处暑"},
             Case{Ymd(1954, 10, 24), 20, "霜降"},
             Case{Ymd(1962, 1, 20), 2, "大寒"},
             Case{Ymd(1973, 2, 19), 4, "雨水"},
             Case{Ymd(1976, 8, 23), 16, "处暑"},
             Case{Ymd(1977, 5, 5), 9, "立夏"},
             Case{Ymd(1979, 1, 20), 2, "大寒"},
             Case{Ymd(1981, 11, 7), 21, "立冬"},
             Case{Ymd(1991, 5, 6), 9, "立夏"},
             Case{Ymd(1995, 8, 23), 16, "处暑"},
             Case{Ymd(2033, 7, 22), 14, "大暑"},
             Case{Ymd(2034, 8, 7), 15, "立秋"},
             Case{Ymd(2049, 4, 4), 7, "清明"},
             Case{Ymd(2049, 4, 19), 8, "谷雨"},
             Case{Ymd(2050, 9, 7), 17, "白露"},
             // Kept in Beijing local mean time before 1929.
             Case{Ymd(1917, 12, 7), 23, "大雪"},
             Case{Ymd(1927, 9, 8), 17, "白露"},
             Case{Ymd(1928, 6, 21), 12, "夏至"},
             // The extension.
             Case{Ymd(2051, 1, 5), 1, "小寒"},
             Case{Ymd(2051, 2, 4), 3, "立春"},
             Case{Ymd(2051, 3, 20), 6, "春分"},
             Case{Ymd(2051, 4, 5), 7, "清明"},
             Case{Ymd(2051, 6, 21), 12, "夏至"},
             Case{Ymd(2051, 12, 22), 24, "冬至"},
             Case{Ymd(2057, 2, 3), 3, "立春"},
             Case{Ymd(2064, 6, 20), 12, "夏至"},
             Case{Ymd(2075, 2, 4), 3, "立春"},
             Case{Ymd(2075, 12, 22), 24, "冬至"},
             Case{Ymd(2088, 3, 19), 6, "春分"},
             Case{Ymd(2099, 12, 21), 24, "冬至"},
             Case{Ymd(2100, 1, 5), 1, "小寒"},
             Case{Ymd(2100, 2, 4), 3, "立春"},
             Case{Ymd(2100, 6, 21), 12, "夏至"},
             Case{Ymd(2100, 12, 22), 24, "冬至"},
         }) {
        // Month and day convert explicitly to unsigned only, so they take two steps to become the
        // int that GetSolarTermIndex expects.
        const int y = int(c.date.year());
        const int m = int(unsigned(c.date.month()));
        const int d = int(unsigned(c.date.day()));
        EXPECT_EQ(GetSolarTermIndex(y, m, d), c.index) << Iso(c.date);
        EXPECT_EQ(GetSolarTerm(c.date), c.name) << Iso(c.date);
        // A term falls on one day only.
        EXPECT_EQ(GetSolarTerm(NextDay(c.date)), "") << Iso(c.date);
        // Checking both neighbours catches a term that is reported on two days, which the match on
        // the day itself would not show.
        EXPECT_EQ(GetSolarTerm(PreviousDay(c.date)), "") << Iso(c.date);
    }
}

TEST(SolarTerms, DaysThatCarryNoTerm) {
    EXPECT_EQ(GetSolarTermIndex(2011, 2, 5), 0);
    EXPECT_EQ(GetSolarTerm(Ymd(2011, 2, 5)), "");
    // Dates the corrected cells moved away from.
    for (const Date date : {Ymd(1904, 10, 8), Ymd(1995, 8, 21), Ymd(2049, 4, 5), Ymd(2049, 4, 20),
                            Ymd(2050, 9, 8), Ymd(1979, 1, 21)}) {
        // These are one or two days beside the dates accepted above: 寒露 of 1904 is on 10-09 and
        // not 10-08, 处暑 of 1995 on 08-23 and not 08-21.
        EXPECT_EQ(GetSolarTerm(date), "") << Iso(date);
    }
    // Outside the table and outside any month: nothing, and no read beyond the table.
    EXPECT_EQ(GetSolarTermIndex(1900, 12, 22), 0);
    EXPECT_EQ(GetSolarTermIndex(2101, 1, 5), 0);
    EXPECT_EQ(GetSolarTermIndex(2011, 0, 6), 0);
    EXPECT_EQ(GetSolarTermIndex(2011, 13, 6), 0);
    // This is the smallest int, written as a subtraction because 2147483648 does not fit in an
    // int. Subtracting a first table year from it would overflow, so the range has to be tested
    // before any such arithmetic.
    EXPECT_EQ(GetSolarTermIndex(-2147483647 - 1, 1, 6), 0);
    EXPECT_EQ(GetSolarTermIndex(2011, 1, -2147483647 - 1), 0);
    EXPECT_EQ(GetSolarTerm(Ymd(2101, 1, 5)), "");
    EXPECT_EQ(GetSolarTerm(Ymd(2011, 13, 6)), "");
}

// Each year has its 24 terms in order, a first term on days 3..9 and a second on 18..24 of
// every month, and GetSolarTerm names the index.
TEST(SolarTerms, EveryYearHasItsTwentyFourTermsInOrder) {
    for (int y = kLunarFirstYear; y <= kLunarLastYear; ++y) {
        int expected = 1;
        for (unsigned m = 1; m <= 12; ++m) {
            // The length comes from the calendar library, so 29 February is visited in leap years
            // and no date that does not exist is passed on.
            const unsigned length =
                unsigned(year_month_day_last{year{y}, month_day_last{month{m}}}.day());
            for (unsigned d = 1; d <= length; ++d) {
                const int index = GetSolarTermIndex(y, int(m), int(d));
                if (index == 0) {
                    ASSERT_EQ(GetSolarTerm(Ymd(y, m, d)), "");
                    continue;
                }
                // A missing term shows as an index one too high at the following term, and a
                // repeated one as an index too low.
                ASSERT_EQ(index, expected) << y << "-" << m << "-" << d;
                // Odd indexes are the first term of their month and even ones the second.
                ASSERT_TRUE(index % 2 == 1 ? (d >= 3 && d <= 9) : (d >= 18 && d <= 24))
                    << y << "-" << m << "-" << d;
                // Indexes start at 1 and the name array at 0, so 小寒, index 1, is entry 0.
                ASSERT_EQ(GetSolarTerm(Ymd(y, m, d)), SolarTermNames[std::size_t(index - 1)]);
                ++expected;
            }
        }
        // Starts at 1 and rises once per term, so 24 terms leave 25. This catches a missing last
        // term, after which no later index would reveal the gap.
        ASSERT_EQ(expected, 25) << y;
    }
}

// --- Festivals -----------------------------------------------------------------------------

TEST(LunarFestivals, NamedDays) {
    struct Case {
        Date date;
        const char* festival;
    };
    // Festivals follow the lunar code, and leap months have none: the 7th of the leap 6th month or
    // the 5th of the leap 5th gives an empty text. 除夕 has no fixed day number; it is the day
    // before 101, so it falls on the 29th or the 30th depending on the length of the 12th month.
    for (const Case& c : {
             Case{Ymd(2011, 1, 11), "腊八节"},
             Case{Ymd(2011, 2, 2), "除夕"},
             Case{Ymd(2011, 2, 3), "春节"},
             Case{Ymd(2011, 2, 17), "元宵节"},
             Case{Ymd(2011, 6, 6), "端午节"},
             Case{Ymd(2011, 8, 6), "七夕节"},
             Case{Ymd(2011, 9, 12), "中秋节"},
             Case{Ymd(2011, 10, 5), "重阳节"},
             Case{Ymd(2012, 1, 22), "除夕"},  // the 29th of a 29-day 12th month
             Case{Ymd(2012, 1, 21), ""},
             Case{Ymd(2028, 6, 27), ""},  // 5th day of the leap 5th month
             Case{Ymd(2017, 7, 29), ""},  // 7th day of the leap 6th month
             Case{Ymd(2017, 8, 28), "七夕节"},
             Case{Ymd(1989, 8, 8), "七夕节"},
             Case{Ymd(1989, 8, 7), ""},
             Case{Ymd(2013, 6, 12), "端午节"},
             Case{Ymd(2013, 6, 13), ""},
             Case{Ymd(1901, 2, 18), "除夕"},
             Case{Ymd(2050, 12, 31), ""},
             Case{Ymd(2051, 2, 10), "除夕"},
             Case{Ymd(2060, 2, 1), "除夕"},
             Case{Ymd(2084, 2, 5), "除夕"},
             Case{Ymd(2100, 2, 8), "除夕"},
             Case{Ymd(2077, 1, 2), "腊八节"},
             Case{Ymd(2077, 1, 23), "除夕"},
             Case{Ymd(2077, 1, 24), "春节"},
             Case{Ymd(2077, 2, 7), "元宵节"},
             Case{Ymd(2077, 6, 24), "端午节"},
             Case{Ymd(2077, 8, 24), "七夕节"},
             Case{Ymd(2077, 10, 1), "中秋节"},
             Case{Ymd(2077, 10, 25), "重阳节"},
             Case{Ymd(2057, 10, 7), "重阳节"},
             Case{Ymd(2089, 9, 18), "中秋节"},
             Case{Ymd(2097, 8, 13), "七夕节"},
             // The day after lies outside the table, and days outside it.
             Case{Ymd(2100, 12, 31), ""},
             Case{Ymd(2101, 1, 1), ""},
             Case{Ymd(1900, 12, 31), ""},
             Case{Ymd(2011, 2, 30), ""},
         }) {
        EXPECT_EQ(GetLunarFestival(c.date), c.festival) << Iso(c.date);
    }
}

// Over the whole table every lunar year has each festival exactly once.
TEST(LunarFestivals, EachOncePerLunarYear) {
    std::map<std::string, int> counts;
    for (sys_days day{Ymd(1901, 1, 1)}; day <= sys_days{Ymd(2100, 12, 31)}; day += days{1}) {
        const std::string festival = GetLunarFestival(Date{day});
        if (!festival.empty()) ++counts[festival];
        if (festival == "除夕") {
            // Ties the eve to the new year by the code of the next day and not by a day number, so
            // it holds for 12th months of either length.
            ASSERT_EQ(GetLunarCode(Date{day + days{1}}), 101);
        }
    }
    // 1901..2100 holds 200 lunar new years and their eves; the 12th month of 1900 began
    // before the table (no 腊八节 in it), and 2100's 12th month begins on 12-31.
    EXPECT_EQ(counts["春节"], 200);
    EXPECT_EQ(counts["除夕"], 200);
    EXPECT_EQ(counts["元宵节"], 200);
    EXPECT_EQ(counts["端午节"], 200);
    EXPECT_EQ(counts["七夕节"], 200);
    EXPECT_EQ(counts["中秋节"], 200);
    EXPECT_EQ(counts["重阳节"], 200);
    // Lunar 1900's 12th month starts on 1901-01-20, so its 8th day, 1901-01-27, is inside the
    // walk, while that of 2100 has only its first day there. One gain and one loss leave 200.
    EXPECT_EQ(counts["腊八节"], 200);
    // Reading a missing key with [] adds it with 0, so a lost festival fails on its own line above
    // and not here. This line catches a ninth, unexpected name.
    EXPECT_EQ(counts.size(), 8u);
}

TEST(SolarFestivals, FixedDaysAndWeekdayRules) {
    struct Case {
        int day;
        Date date;
        const char* festival;
    };
    // The day comes from the first argument; the date supplies only year and month. Weekday rules
    // win over fixed days: 8 May is 红十字 in 2012 but 母亲节 in 2011, when it is the second Sunday. The
    // second Sunday can fall no earlier than the 8th and the fourth Thursday no earlier than the
    // 22nd, and both limits appear here.
    for (const Case& c : {
             Case{8, Ymd(2011, 5, 20), "母亲节"},  // 8 May 2011 is the second Sunday
             Case{8, Ymd(2012, 5, 1), "红十字"},
             Case{13, Ymd(2012, 5, 1), "母亲节"},
             Case{12, Ymd(2013, 5, 1), "母亲节"},  // replaces 护士节
             Case{1, Ymd(2011, 5, 1), "劳动节"},   // a Sunday of the first week
             Case{19, Ymd(2011, 6, 1), "父亲节"},
             Case{24, Ymd(2011, 11, 1), "感恩节"},
             Case{22, Ymd(2012, 11, 1), "感恩节"},
             Case{17, Ymd(2011, 11, 1), "大学生"},  // a Thursday, but of the third week
             Case{22, Ymd(2011, 3, 1), "水日"},
             Case{2, Ymd(2011, 1, 1), ""},
             Case{25, Ymd(2011, 12, 1), "圣诞节"},  // the day argument wins over the date's day
             Case{1, Ymd(2011, 1, 31), "元旦节"},
             Case{31, Ymd(2011, 10, 1), "万圣节"},
             Case{1, Ymd(2200, 10, 1), "国庆节"},  // Gregorian days need no lunar table
             // Days the month does not have.
             Case{30, Ymd(2011, 2, 1), ""},
             Case{31, Ymd(2011, 6, 1), ""},
             Case{0, Ymd(2011, 5, 1), ""},
             Case{32, Ymd(2011, 5, 1), ""},
             Case{-7, Ymd(2011, 5, 1), ""},
             Case{1, Ymd(2011, 13, 1), ""},
         }) {
        EXPECT_EQ(GetSolarFestival(c.day, c.date), c.festival) << c.day << " " << Iso(c.date);
    }
    // The table itself: 54 days, sorted, none twice.
    std::set<unsigned> seen;
    unsigned previous = 0;
    for (const FestivalDay& festival : FestivalDays) {
        const unsigned key = festival.month * 100 + festival.day;
        // Keys are month times 100 plus day, so strictly rising keys prove both the order and the
        // absence of duplicates. An entry added out of place fails here.
        EXPECT_GT(key, previous);
        EXPECT_TRUE(Ymd(2012, festival.month, festival.day).ok());
        // Asks only for some name, not the table's own, because a weekday rule may replace it in
        // 2011. The year is not a leap year, so an entry for 29 February would come back empty and
        // fail.
        EXPECT_EQ(GetSolarFestival(int(festival.day), Ymd(2011, festival.month, 1)).empty(), false);
        previous = key;
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 54u);
}

TEST(Constellations, SignOfEveryBoundary) {
    struct Case {
        unsigned month;
        unsigned day;
        const char* sign;
    };
    // Each change of sign is tested on its last and first day, as the change falls on a different
    // day from month to month: the 19th in February but the 24th in October. 摩羯座 runs over the new
    // year, so it appears in both December and January.
    for (const Case& c : {
             Case{1, 1, "摩羯座"},   Case{1, 19, "摩羯座"},  Case{1, 20, "水瓶座"},
             Case{2, 18, "水瓶座"},  Case{2, 19, "双鱼座"},  Case{3, 20, "双鱼座"},
             Case{3, 21, "白羊座"},  Case{4, 19, "白羊座"},  Case{4, 20, "金牛座"},
             Case{5, 20, "金牛座"},  Case{5, 21, "双子座"},  Case{6, 21, "双子座"},
             Case{6, 22, "巨蟹座"},  Case{7, 22, "巨蟹座"},  Case{7, 23, "狮子座"},
             Case{8, 22, "狮子座"},  Case{8, 23, "处女座"},  Case{8, 24, "处女座"},
             Case{9, 22, "处女座"},  Case{9, 23, "天秤座"},  Case{10, 23, "天秤座"},
             Case{10, 24, "天蝎座"}, Case{11, 21, "天蝎座"}, Case{11, 22, "射手座"},
             Case{12, 21, "射手座"}, Case{12, 22, "摩羯座"}, Case{12, 31, "摩羯座"},
         }) {
        EXPECT_EQ(GetConstellationOfDate(Ymd(2011, c.month, c.day)), c.sign)
            << c.month << "-" << c.day;
        // Takes the day from the first argument and must agree with the full date above, even
        // though the date passed here is always the 1st of the month.
        EXPECT_EQ(GetConstellation(int(c.day), Ymd(2011, c.month, 1)), c.sign)
            << c.month << "-" << c.day;
    }
    EXPECT_EQ(GetConstellationOfDate(Ymd(2012, 2, 29)), "双鱼座");
    // The date alone, 5 January, would be 摩羯座; the answer shows that the separate day 20 is the
    // one used.
    EXPECT_EQ(GetConstellation(20, Ymd(2011, 1, 5)), "水瓶座");
    EXPECT_EQ(GetConstellationOfDate(Ymd(2500, 7, 1)), "巨蟹座");
    // A day the month does not have has no sign.
    EXPECT_EQ(GetConstellation(29, Ymd(2011, 2, 1)), "");
    EXPECT_EQ(GetConstellation(0, Ymd(2011, 2, 1)), "");
    EXPECT_EQ(GetConstellationOfDate(Ymd(2011, 4, 31)), "");
    EXPECT_EQ(GetConstellationOfDate(Ymd(2011, 0, 1)), "");
}

// Every routine gives a complete name from its table for every day of a long span, so a
// short or misspelt table entry shows up.
TEST(DateCnNames, EveryTextIsWhole) {
    // Counts UTF-8 characters, not bytes, by skipping continuation bytes, whose top two bits are
    // 10. A Chinese character of three bytes thus counts once. The length of the string would give
    // 6 for a two-character name.
    const auto characters = [](const std::string& text) {
        int count = 0;
        for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        return count;
    };
    for (sys_days day{Ymd(1901, 1, 1)}; day <= sys_days{Ymd(2100, 12, 31)}; day += days{1}) {
        const Date date{day};
        const int code = GetLunarCode(date);
        // For -1101 the month is 11 and the entry is number 10, 冬. Every day in this span must
        // have a nonzero code, since 0 would turn the index into a huge unsigned number.
        const std::string monthChar(LunarMonthChars[std::size_t(std::abs(code / 100) - 1)]);
        ASSERT_EQ(GetLunarMonthName(date), code < 0 ? "闰" + monthChar : monthChar + "月")
            << Iso(date);
        // The sign is removed before the remainder is taken: -1110 becomes 1110, day 10, entry 9,
        // 初十.
        ASSERT_EQ(GetLunarDayName(date), LunarDayNames[std::size_t(std::abs(code) % 100 - 1)])
            << Iso(date);
        ASSERT_EQ(characters(GetLunarMonthName(date)), 2) << Iso(date);
        ASSERT_EQ(characters(GetLunarDayName(date)), 2) << Iso(date);
        ASSERT_EQ(characters(GetLunarAnimal(date)), 2) << Iso(date);
        // Three characters: stem, branch and animal, as in 庚子鼠.
        ASSERT_EQ(characters(GetLunarGanZhi(date)), 3) << Iso(date);
        ASSERT_EQ(characters(GetConstellationOfDate(date)), 3) << Iso(date);
        const std::string festival = GetSolarFestival(int(unsigned(date.day())), date);
        // Days without a festival give an empty text; names have two characters, like 水日, or
        // three, like 劳动节. A new festival with a longer name needs this limit raised.
        ASSERT_TRUE(festival.empty() || characters(festival) == 2 || characters(festival) == 3);
    }
}

}  // namespace
}  // namespace quillot
