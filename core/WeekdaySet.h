#pragma once

// The weekdays a weekly reminder falls on, and the seven keys that store them.

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace quillot {

class WeekdaySet {
public:
    constexpr WeekdaySet() = default;
    constexpr WeekdaySet(std::initializer_list<std::chrono::weekday> weekdays) {
        for (const std::chrono::weekday weekday : weekdays) insert(weekday);
    }

    constexpr bool contains(std::chrono::weekday weekday) const {
        return (bits_ & bit(weekday)) != 0;
    }
    constexpr void insert(std::chrono::weekday weekday) { bits_ |= bit(weekday); }
    constexpr bool empty() const { return bits_ == 0; }

    friend constexpr bool operator==(WeekdaySet, WeekdaySet) = default;

private:
    // iso_encoding is 1 (Monday) .. 7 (Sunday): Sunday has one bit, whether it came as 0 or 7.
    static constexpr std::uint8_t bit(std::chrono::weekday weekday) {
        return static_cast<std::uint8_t>(1u << (weekday.iso_encoding() - 1));
    }
    std::uint8_t bits_ = 0;
};

// A weekday, the key of a reminder section that holds it, and its English short name.
struct WeekdayKey {
    std::chrono::weekday Weekday;
    std::string_view Key;
    std::string_view ShortName;
};

// Monday to Sunday, in the order the keys are written.
inline constexpr std::array<WeekdayKey, 7> kWeekdayKeys{{
    {std::chrono::Monday, "IsMonday", "Mon"},
    {std::chrono::Tuesday, "IsTuesday", "Tue"},
    {std::chrono::Wednesday, "IsWednesday", "Wed"},
    {std::chrono::Thursday, "IsThursday", "Thu"},
    {std::chrono::Friday, "IsFriday", "Fri"},
    {std::chrono::Saturday, "IsSaturday", "Sat"},
    {std::chrono::Sunday, "IsSunday", "Sun"},
}};

}  // namespace quillot
