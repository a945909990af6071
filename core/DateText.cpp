#include "core/DateText.h"

#include <cstdio>

namespace quillot {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int Digits(std::string_view text) {
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

bool IsBlank(unsigned char c) {
    return c <= ' ';
}

}  // namespace

std::optional<std::chrono::year_month_day> ParseDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const std::string_view year = text.substr(0, 4), month = text.substr(5, 2),
                           day = text.substr(8, 2);
    if (!AllDigits(year) || !AllDigits(month) || !AllDigits(day)) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(Digits(year)),
                                           std::chrono::month(unsigned(Digits(month))),
                                           std::chrono::day(unsigned(Digits(day)))};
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
    while (!text.empty() && IsBlank(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view hours = text.substr(0, colon), minutes = text.substr(colon + 1);
    if (hours.size() > 2 || minutes.size() != 2 || !AllDigits(hours) || !AllDigits(minutes))
        return std::nullopt;
    const int h = Digits(hours), m = Digits(minutes);
    if (h > 23 || m > 59) return std::nullopt;
    return TimeOfDay(h * 3600 + m * 60);
}

std::string FormatTime(TimeOfDay time) {
    const long long seconds = time.count();
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", (seconds / 3600) % 24,
                  (seconds / 60) % 60);
    return buffer;
}

std::string TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 1;
        if (lead >= 0xF0 && lead < 0xF8)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        bool valid = lead < 0x80 || (lead >= 0xC2 && lead < 0xF5 && i + length <= utf8.size());
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        if (!valid) length = 1;
        units += (valid && length == 4) ? 2 : 1;
        i += length;
    }
    return units;
}

}  // namespace quillot
