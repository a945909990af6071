// The next day of 10,000 lunar yearly reminders, as the list and the calendar marks need
// after a start or at midnight. Target: at most 5 ms for all of them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/Recurrence.h"

namespace {

using namespace std::chrono;
using quillot::Date;
using quillot::Recurrence;
using quillot::RepeatKind;

constexpr int kReminderCount = 10'000;

// Start dates 7 days apart from 1901 on (about 190 years, so every lunar month and day,
// leap months and 三十 included), asked from a day of a year with a leap month.
std::vector<Recurrence> LunarReminders() {
    std::vector<Recurrence> reminders;
    sys_days start{year{1901} / January / 1};
    for (int i = 0; i < kReminderCount; ++i, start += days{7})
        reminders.push_back({RepeatKind::LunarYearly, Date{start}});
    return reminders;
}

void BM_NextLunarYearlyOccurrence(benchmark::State& state) {
    const std::vector<Recurrence> reminders = LunarReminders();
    const Date from{year{2025} / July / 1};
    for (auto _ : state) {
        for (const Recurrence& reminder : reminders)
            benchmark::DoNotOptimize(quillot::NextOccurrence(reminder, from));
    }
    state.SetItemsProcessed(state.iterations() * kReminderCount);
}
BENCHMARK(BM_NextLunarYearlyOccurrence)->Unit(benchmark::kMillisecond);

// The same reminders, each asked 100 days after its own start: the days asked spread over
// the whole range, up to its end.
void BM_NextLunarYearlyOccurrenceAcrossTheRange(benchmark::State& state) {
    const std::vector<Recurrence> reminders = LunarReminders();
    for (auto _ : state) {
        for (const Recurrence& reminder : reminders)
            benchmark::DoNotOptimize(
                quillot::NextOccurrence(reminder, Date{sys_days{reminder.Start} + days{100}}));
    }
    state.SetItemsProcessed(state.iterations() * kReminderCount);
}
BENCHMARK(BM_NextLunarYearlyOccurrenceAcrossTheRange)->Unit(benchmark::kMillisecond);

}  // namespace
