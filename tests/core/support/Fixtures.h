/*
 * Builds dates, times and reminders for tests from plain numbers and text. Times are seconds since
 * midnight.
 */
#pragma once

#include <chrono>
#include <string>

#include "core/Clock.h"
#include "core/ReminderTable.h"

namespace quillot::testing {

using namespace std::chrono_literals;

// A date written the way people read it: Ymd(2024, 2, 29).
constexpr std::chrono::year_month_day Ymd(int y, unsigned m, unsigned d) {
    // Nothing checks the date: a 30 February is stored as given and only its ok() tells.
    return std::chrono::year_month_day{std::chrono::year(y), std::chrono::month(m),
                                       std::chrono::day(d)};
}

inline LocalDateTime At(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0) {
    return {Ymd(y, m, d), TimeOfDay(hh * 3600 + mm * 60 + ss)};
}

inline TimeOfDay Hm(int hh, int mm, int ss = 0) {
    return TimeOfDay(hh * 3600 + mm * 60 + ss);
}

// A reminder as the editor saves it: no snooze pending, no release.
inline Reminder DailyReminder(std::string id, std::string startDate, std::string startTime) {
    Reminder reminder;
    reminder.Id = std::move(id);
    reminder.Topic = "topic";
    reminder.StartDate = std::move(startDate);
    reminder.StartTime = std::move(startTime);
    // Copied from the member, since the parameter has been moved from by now.
    reminder.EndDate = reminder.StartDate;
    reminder.Interval = reminder.LastInterval = 5;
    // "09:05" splits at the colon into 9 and 5, so LastTime agrees with StartTime. Text that does
    // not start with a number makes stoi throw.
    int h = std::stoi(reminder.StartTime.substr(0, reminder.StartTime.find(':')));
    int m = std::stoi(reminder.StartTime.substr(reminder.StartTime.find(':') + 1));
    reminder.LastTime = Hm(h, m);
    reminder.IsEveryDay = true;
    return reminder;
}

}  // namespace quillot::testing
