#pragma once

// The Chinese lunar calendar for the Gregorian years 1901 to 2100, from constant tables.
//
// Every routine is a pure function of its arguments: no state, no clock, no allocation
// apart from the returned strings (all short enough to stay in the string's own buffer).
// A date is a std::chrono::year_month_day, so a time of day can never reach a result.
//
// Outside 1901-01-01 .. 2100-12-31, and for a date that does not exist (2011-02-30,
// month 13), the lunar code is 0 and the lunar month and day names, the solar term and the
// lunar festival are empty strings; callers treat an empty string as "nothing to show".
// The year names then fall back to the Gregorian year's. The Gregorian routines
// (GetSolarFestival, the constellations) keep working for any real date.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillot {

using Date = std::chrono::year_month_day;

inline constexpr int kLunarFirstYear = 1901;
inline constexpr int kLunarLastYear = 2100;
inline constexpr int kLunarYearCount = kLunarLastYear - kLunarFirstYear + 1;

// One entry per Gregorian year from 1901, written as its four bytes with byte 0 the most
// significant: bit 7 of byte 0 is set when the lunar month running on 1 January is the
// 12th (clear: the 11th); bits 0-6 of byte 0 are the lunar day of 1 January; bytes 1-2
// are a mask whose bit 15 - i says that month slot i has 30 days (clear: 29); byte 3 is
// the ordinary month that is followed by a leap month within the year's slots, or 0.
extern const std::array<std::uint32_t, kLunarYearCount> LunarYearTable;

// One byte per Gregorian month from January 1901: the high nibble is 15 minus the day of
// the month's first solar term, the low nibble the day of its second term minus 15.
extern const std::array<std::uint8_t, kLunarYearCount * 12> SolarTermTable;

extern const std::array<std::string_view, 12> LunarMonthChars;  // months 1..12
extern const std::array<std::string_view, 30> LunarDayNames;    // days 1..30
extern const std::array<std::string_view, 12> AnimalNames;      // index 0 is 1972
extern const std::array<std::string_view, 10> StemNames;        // index 0 is 1974
extern const std::array<std::string_view, 24> SolarTermNames;   // terms 1..24 at 0..23

struct FestivalDay {
    unsigned month;
    unsigned day;
    std::string_view name;
};
// Fixed Gregorian festivals, by month and then by day.
extern const std::array<FestivalDay, 54> FestivalDays;

// --- Gregorian components -------------------------------------------------------------

int GetDateYear(Date date);
int GetDateMonth(Date date);
int GetDateDay(Date date);
// 1 for 1 January .. 365/366 for 31 December; 0 for a date that does not exist.
int GetDayOfYear(Date date);

// --- Lunar conversion -----------------------------------------------------------------

// month * 100 + day, negated for a day of a leap month (-401 is the first day of the
// leap 4th month); 0 outside 1901..2100 or for a date that does not exist.
int GetLunarCode(Date date);
// "正月" .. "腊月", or "闰" + month character for a leap month ("闰四", "闰冬").
std::string GetLunarMonthName(Date date);
// "初一" .. "三十".
std::string GetLunarDayName(Date date);

// --- Year names and solar terms -------------------------------------------------------

// Branch and animal of the lunar year the date belongs to, e.g. "寅虎". Outside the
// table's range the Gregorian year's name is used without the new-year test.
std::string GetLunarAnimal(Date date);
// Stem, branch and animal, e.g. "庚寅虎".
std::string GetLunarGanZhi(Date date);
// Name of the solar term that falls on the date, or "".
std::string GetSolarTerm(Date date);
// 1..24 for the term on that Gregorian day, 0 for none (and for any day outside the table).
int GetSolarTermIndex(int year, int month, int day);

// --- Festivals and constellations -----------------------------------------------------

// "春节", "元宵节", "端午节", "七夕节", "中秋节", "重阳节", "腊八节", "除夕" or "".
// Leap months carry no festival.
std::string GetLunarFestival(Date date);
// Gregorian festival of day `day` in the year and month of `date` (whose own day is
// ignored), or "". A day the month does not have gives "".
std::string GetSolarFestival(int day, Date date);
// Western zodiac sign of day `day` in the year and month of `date`; "" when that day
// does not exist.
std::string GetConstellation(int day, Date date);
// Western zodiac sign of the date; 23 August counts as "处女座". "" for a date that
// does not exist.
std::string GetConstellationOfDate(Date date);

}  // namespace quillot
