// The days each reminder of a data file falls on, by Quillot's own engine, for
// scripts/ical-expand.sh to hold against what other readers make of the exported file.
//   OccurrenceDays FILE FIRST LAST   prints "YYYY-MM-DD topic" for every day of the range
//                                    on which a reminder falls, within its end date.

#include <cstdio>
#include <string>

#include "core/DateText.h"
#include "core/MonthPage.h"
#include "core/ReminderTable.h"

int main(int argc, char** argv) {
    using namespace quillot;
    if (argc != 4) return 2;
    const auto first = ParseDate(argv[2]);
    const auto last = ParseDate(argv[3]);
    if (!first || !last) return 2;
    // Loading prunes reminders that can never fire again, so "now" is the range's start.
    const LocalDateTime now{*first, TimeOfDay(0)};
    const LoadedSettings loaded = LoadSettings(argv[1], now, "");
    if (!loaded.ReadStatus) return 3;
    for (const CalendarReminder& reminder : CalendarRemindersOf(loaded.Reminders)) {
        const Date end = reminder.lastDay && *reminder.lastDay < *last ? *reminder.lastDay : *last;
        for (auto day = NextOccurrence(reminder.recurrence, *first); day && *day <= end;
             day = NextOccurrence(reminder.recurrence,
                                  Date{std::chrono::sys_days{*day} + std::chrono::days(1)}))
            std::printf("%s %s\n", FormatDate(*day).c_str(), reminder.topic.c_str());
    }
    return 0;
}
