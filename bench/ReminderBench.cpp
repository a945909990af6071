// The reminder side at scale: the startup load, one 10-second pass, one save.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/DueCheck.h"
#include "core/ReminderEditor.h"
#include "core/ReminderTable.h"

namespace {

using namespace quillot;

const LocalDateTime kNow{std::chrono::year_month_day{std::chrono::year(2026),
                                                     std::chrono::month(12), std::chrono::day(16)},
                         TimeOfDay(9 * 3600)};

std::filesystem::path BenchFolder() {
    const auto folder = std::filesystem::temp_directory_path() / "quillot-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

// `kept` daily reminders that fire at 23:59 and exactly `expired` one-day reminders of
// the past, spread evenly among them.
std::string DataFileText(int kept, int expired) {
    std::string text = "[SysSet]\nIsUseScene=1\nEyeSightTime=60\nSceneStayTime=5000\n";
    const long long total = kept + expired;
    for (int i = 1; i <= total; ++i) {
        // The i-th section is expired when it carries the count of expired ones past
        // another whole number.
        const bool isExpired = i * expired / total != (i - 1) * expired / total;
        text +=
            "[item_" + std::to_string(i) + "]\nTopic=提醒事项 " + std::to_string(i) +
            "\nContent=第一行\\n第二行\nStartDate=" + (isExpired ? "2020-01-01" : "2026-12-01") +
            "\nStartTime=23:59\nLastTime=23:59\nEndDateFlag=0\nEndDate=2026-12-31\n"
            "ReleaseDate=\nIsUseAlarmSound=1\nInterval=5\nIsOnlyThisDay=" +
            (isExpired ? "1" : "0") + "\nIsEveryDay=" + (isExpired ? "0" : "1") +
            "\nIsEveryWeek=0\nIsMonday=0\nIsTuesday=0\nIsWednesday=0\nIsThursday=0\n"
            "IsFriday=0\nIsSaturday=0\nIsSunday=0\n";
    }
    return text;
}

void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Startup load of `range(0)` reminders plus, when `range(1)` is 1, one expired section
// for every ten of them (1 in 11 sections of the file), which are erased in one atomic
// rewrite. With 0 nothing has expired and nothing is written: most starts.
void BM_LoadSettings(benchmark::State& state) {
    const int kept = static_cast<int>(state.range(0));
    const int expired = state.range(1) != 0 ? kept / 10 : 0;
    const auto file = BenchFolder() / "load.ini";
    const std::string text = DataFileText(kept, expired);
    std::size_t loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Write(file, text);
        // Memory fresh from the system for every iteration, as at a start; otherwise
        // the allocator keeps a small file's tables for the next one but not a large
        // file's, and the sizes are not measured alike.
        ::malloc_trim(0);
        state.ResumeTiming();
        LoadedSettings settings = LoadSettings(file, kNow, "/opt/quillot/传奇.mp3");
        loaded = settings.Reminders.size();
        if (!settings.PruneStatus) state.SkipWithError(settings.PruneStatus.error.c_str());
        benchmark::DoNotOptimize(settings);
    }
    if (loaded != static_cast<std::size_t>(kept)) state.SkipWithError("wrong number of reminders");
    state.counters["reminders_loaded"] = static_cast<double>(loaded);
    state.counters["sections_erased"] = expired;
    state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadSettings)
    ->ArgNames({"reminders", "pruned"})
    ->ArgsProduct({{10000, 20000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One pass of the 10-second check over reminders none of which is due, with the
// real clock read for every entry.
void BM_DuePassNoneDue(benchmark::State& state) {
    const auto file = BenchFolder() / "check.ini";
    Write(file, DataFileText(static_cast<int>(state.range(0)), 0));
    ReminderTable table = LoadSettings(file, kNow, "").Reminders;
    for (Reminder& reminder : table)
        reminder.StartDate = "2999-01-01";  // never due, whatever the hour
    std::vector<std::string> queue;
    const SystemClock clock;
    int alerts = 0;
    for (auto _ : state) {
        DuePass pass(table, queue, clock);
        while (pass.next()) ++alerts;
    }
    if (alerts != 0) state.SkipWithError("a reminder was due");
    state.counters["reminders"] = static_cast<double>(table.size());
}
BENCHMARK(BM_DuePassNoneDue)->Arg(10000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The editor's save of one reminder into a large file: one parse, one atomic write.
void BM_SaveReminder(benchmark::State& state) {
    const auto file = BenchFolder() / "save.ini";
    Write(file, DataFileText(static_cast<int>(state.range(0)), 0));
    ReminderTable table = LoadSettings(file, kNow, "").Reminders;
    ReminderInput input;
    input.Topic = "修改后的主题";
    input.StartDate = kNow.date;
    input.EndDate = kNow.date;
    input.StartTimeText = "10:30";
    for (auto _ : state) {
        SaveReminderResult result = SaveReminder(file, table, input, "item_5000");
        if (!result.Status) state.SkipWithError(result.Status.error.c_str());
    }
    state.counters["reminders_in_file"] = static_cast<double>(table.size());
}
BENCHMARK(BM_SaveReminder)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
