// The lunar engine over its whole range, 1901-01-01 .. 2100-12-31 (73,049 days).
// Target: every routine for every day in at most 15 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/CalendarCell.h"
#include "core/DateCn.h"

namespace {

using namespace std::chrono;
using quillot::Date;

// Times the lunar routines and the calendar cell computation over one shared list of days. The
// list is built on the first call and kept until the program ends, and each benchmark fetches it
// before its timed loop, so building it stays out of the figures. One iteration walks the whole
// list, so its time is the cost of the full range.
const std::vector<Date>& AllDays() {
    static const std::vector<Date> days = [] {
        std::vector<Date> result;
        // Counted in sys_days because a year_month_day has no day arithmetic. The loop variable
        // and the static list hide the chrono names day and days here, hence the full
        // qualification.
        for (sys_days day{Date{year{1901}, January, std::chrono::day{1}}};
             day <= sys_days{Date{year{2100}, December, std::chrono::day{31}}};
             day += std::chrono::days{1}) {
            result.emplace_back(day);
        }
        return result;
    }();
    return days;
}

// Every routine of the engine, once per day.
void BM_EveryRoutineEveryDay(benchmark::State& state) {
    const std::vector<Date>& days = AllDays();
    for (auto _ : state) {
        for (const Date date : days) {
            // Read once and handed to the routines below that take the day beside the date.
            // DoNotOptimize makes each result count as used; without it the compiler could drop a
            // call whose value goes nowhere.
            const int dayOfMonth = quillot::GetDateDay(date);
            benchmark::DoNotOptimize(quillot::GetDateYear(date));
            benchmark::DoNotOptimize(quillot::GetDateMonth(date));
            benchmark::DoNotOptimize(dayOfMonth);
            benchmark::DoNotOptimize(quillot::GetDayOfYear(date));
            benchmark::DoNotOptimize(quillot::GetLunarCode(date));
            benchmark::DoNotOptimize(quillot::GetLunarMonthName(date));
            benchmark::DoNotOptimize(quillot::GetLunarDayName(date));
            benchmark::DoNotOptimize(quillot::GetLunarAnimal(date));
            benchmark::DoNotOptimize(quillot::GetLunarGanZhi(date));
            benchmark::DoNotOptimize(quillot::GetSolarTerm(date));
            benchmark::DoNotOptimize(quillot::GetSolarTermIndex(
                int(date.year()), int(unsigned(date.month())), dayOfMonth));
            benchmark::DoNotOptimize(quillot::GetLunarFestival(date));
            benchmark::DoNotOptimize(quillot::GetSolarFestival(dayOfMonth, date));
            benchmark::DoNotOptimize(quillot::GetConstellation(dayOfMonth, date));
            benchmark::DoNotOptimize(quillot::GetConstellationOfDate(date));
        }
    }
    // An item is one day, not one routine call: 10 iterations count as 730,490 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(days.size()));
}
BENCHMARK(BM_EveryRoutineEveryDay)->Unit(benchmark::kMillisecond);

// The conversion alone, the part every lunar routine rests on.
void BM_LunarCodeEveryDay(benchmark::State& state) {
    const std::vector<Date>& days = AllDays();
    for (auto _ : state) {
        for (const Date date : days) benchmark::DoNotOptimize(quillot::GetLunarCode(date));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(days.size()));
}
BENCHMARK(BM_LunarCodeEveryDay)->Unit(benchmark::kMillisecond);

// What the calendar window computes for each day cell.
void BM_CalendarCellEveryDay(benchmark::State& state) {
    const std::vector<Date>& days = AllDays();
    for (auto _ : state) {
        // Same days and same loop as the conversion benchmark, so the two times compare directly.
        for (const Date date : days) benchmark::DoNotOptimize(quillot::GetCalendarCell(date));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(days.size()));
}
BENCHMARK(BM_CalendarCellEveryDay)->Unit(benchmark::kMillisecond);

}  // namespace
