/*
 * Turns dates and times into fixed text and back. The parsers check the shape first, then convert
 * the digits, then test the ranges, so bad text gives std::nullopt and not a wrong value. The
 * formatters check nothing and write what they are given.
 */
#include "core/DateText.h"

#include <cstdio>

#include "core/Text.h"

namespace quillot {
namespace {

// Expects digits only, which the callers have checked; they pass four at most, so the int cannot
// overflow.
int Digits(std::string_view text) {
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

}  // namespace

std::optional<std::chrono::year_month_day> ParseDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const std::string_view year = text.substr(0, 4), month = text.substr(5, 2),
                           day = text.substr(8, 2);
    if (!IsAsciiDigits(year) || !IsAsciiDigits(month) || !IsAsciiDigits(day)) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(Digits(year)),
                                           std::chrono::month(unsigned(Digits(month))),
                                           std::chrono::day(unsigned(Digits(day)))};
    // The conversion accepts any two digits, so 2011-02-30 gets this far and is refused here.
    if (!date.ok()) return std::nullopt;
    return date;
}

std::string FormatDate(std::chrono::year_month_day date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    return buffer;
}

std::optional<TimeOfDay> ParseTime(std::string_view text) {
    text = TrimBlanks(text);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view hours = text.substr(0, colon), minutes = text.substr(colon + 1);
    if (hours.size() > 2 || minutes.size() != 2 || !IsAsciiDigits(hours) || !IsAsciiDigits(minutes))
        return std::nullopt;
    const int h = Digits(hours), m = Digits(minutes);
    if (h > 23 || m > 59) return std::nullopt;
    // "9:30" gives 9 * 3600 + 30 * 60 = 34200 seconds.
    return TimeOfDay(h * 3600 + m * 60);
}

std::string FormatTime(TimeOfDay time) {
    const long long seconds = time.count();
    char buffer[16];
    // Hours wrap at a day: 90000 seconds are 25 hours and print as "01:00".
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", (seconds / 3600) % 24,
                  (seconds / 60) % 60);
    return buffer;
}

}  // namespace quillot
