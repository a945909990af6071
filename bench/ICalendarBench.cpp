// iCalendar at scale: 10,000 reminders of every kind exported, and the same calendar
// imported into a data file that already holds them (every event an update) and into an
// empty one (every event a new section).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/DateText.h"
#include "core/ICalendar.h"

namespace {

using namespace quillot;

// Times turning a generated reminder table into iCalendar text, and reading that text back into a
// data file. Both start from the same table, options and fixed moment, 2026-12-18 09:00, so the
// input does not depend on the day of the run. The export stays in memory; the import works on
// files in a temporary folder.
const LocalDateTime kNow{std::chrono::year_month_day{std::chrono::year(2026),
                                                     std::chrono::month(12), std::chrono::day(18)},
                         TimeOfDay(9 * 3600)};
constexpr int kReminders = 10'000;

ReminderTable Reminders() {
    constexpr RepeatKind kinds[] = {RepeatKind::Once,   RepeatKind::Daily,
                                    RepeatKind::Weekly, RepeatKind::Monthly,
                                    RepeatKind::Yearly, RepeatKind::LunarYearly};
    ReminderTable table;
    for (int i = 0; i < kReminders; ++i) {
        Reminder r;
        r.Id = "item_" + std::to_string(i + 1);
        r.Uid = "bench-" + std::to_string(i);
        // The comma here, and the line breaks, semicolon and backslash in the content, are
        // characters iCalendar text has to escape, so that work is measured too.
        r.Topic = "提醒事项, 第 " + std::to_string(i) + " 条";
        r.Content = "第一行\n第二行; 还有反斜杠 \\";
        // Starts run from 1 to 300 days after kNow, then repeat: i = 0 and i = 300 both give
        // 2026-12-19. None lies in the past.
        const Date start{std::chrono::sys_days{kNow.date} + std::chrono::days(1 + i % 300)};
        r.StartDate = FormatDate(start);
        r.StartTime = "08:30";
        r.EndDate = r.StartDate;
        r.Interval = 5;
        r.Repeat = kinds[i % 6];
        // The flags are derived from the kind and the start's own weekday, so they agree with
        // Repeat.
        const RepeatFlags flags =
            RepeatFlagsFor(r.Repeat, {std::chrono::weekday(std::chrono::sys_days(start))});
        r.IsOnlyThisDay = flags.IsOnlyThisDay;
        r.IsEveryDay = flags.IsEveryDay;
        r.IsEveryWeek = flags.IsEveryWeek;
        r.Weekdays = flags.Weekdays;
        table.push_back(std::move(r));
    }
    return table;
}

const CalendarExportOptions kOptions{"Asia/Shanghai", LunarForm::Dates};

void ExportTenThousand(benchmark::State& state) {
    const ReminderTable table = Reminders();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const CalendarText text = WriteCalendar(table, kNow, kOptions);
        bytes = text.Text.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(ExportTenThousand)->Unit(benchmark::kMillisecond);

void ImportTenThousand(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "quillot-bench-ical";
    std::filesystem::create_directories(folder);
    const auto calendar = folder / "in.ics";
    // The temporary stream closes at the end of this statement, so the file is complete before an
    // import reads it.
    std::ofstream(calendar, std::ios::binary) << WriteCalendar(Reminders(), kNow, kOptions).Text;
    const auto dataFile = folder / "System.ini";
    const bool again = state.range(0) == 1;
    std::size_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, a second iteration would find the sections of the first and measure
        // updates instead of additions.
        std::filesystem::remove(dataFile);
        if (again) (void)ImportCalendar(calendar, dataFile, kNow, "Asia/Shanghai");
        state.ResumeTiming();
        const ImportResult result = ImportCalendar(calendar, dataFile, kNow, "Asia/Shanghai");
        // The sum gives both variants one comparable count, whichever way the events were taken
        // in.
        added = result.Count.Added + result.Count.Updated;
    }
    state.counters["reminders"] = double(added);
    std::filesystem::remove_all(folder);
}
// 0: into an empty data file; 1: the same file again, every event an update.
BENCHMARK(ImportTenThousand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
