// The data file at the size of a long-used program: thousands of reminder sections of
// about twenty keys each. Loading must grow linearly with the number of sections,
// and one change must cost one parse and one atomic write.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/IniFile.h"

namespace {

using quillot::IniDocument;
using quillot::IniFile;

const char* const kFlagKeys[] = {"EndDateFlag", "IsUseAlarmSound", "IsOnlyThisDay", "IsEveryDay",
                                 "IsEveryWeek", "IsMonday",        "IsTuesday",     "IsWednesday",
                                 "IsThursday",  "IsFriday",        "IsSaturday",    "IsSunday"};

// Hands the memory freed by the last iteration back to the system, so that every
// iteration, of any size, works in memory fresh from the system as a start does.
// Without it the allocator keeps the tables of a small file for the next iteration
// but unmaps those of a large one, and the sizes are not measured alike.
void ReturnFreeMemory() {
    ::malloc_trim(0);
}

std::string MakeDataFile(int reminders) {
    std::string text =
        "[SysSet]\r\nIsUseScene=1\r\nIsSceneRandom=0\r\nIsUseMusic=1\r\n"
        "MusicPath=/home/用户/传奇.mp3\r\nEyeSightTime=60\r\nSceneStayTime=5000\r\n";
    for (int i = 1; i <= reminders; ++i) {
        const std::string n = std::to_string(i);
        text += "[item_" + n + "]\r\n";
        text += "Topic=第" + n + "号提醒：部门例会\r\n";
        text += "Content=带上本周的进度报告和下周计划，会议室 3 楼 302，编号 " + n + "\r\n";
        text += "StartDate=2024-03-15\r\nStartTime=09:30\r\nLastTime=09:30\r\n";
        text += "EndDate=2025-12-31\r\nReleaseDate=\r\nInterval=5\r\n";
        for (const char* key : kFlagKeys)
            text += std::string(key) + "=" + (i % 2 ? "1" : "0") + "\r\n";
    }
    return text;
}

std::filesystem::path BenchFile(const char* name) {
    return std::filesystem::temp_directory_path() /
           ("quillot-ini-bench-" + std::to_string(::getpid()) + "-" + name + ".ini");
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// What the startup load does: every reminder section, every key.
std::size_t ReadAllReminders(const IniDocument& document) {
    std::size_t total = 0;
    for (const std::string& section : document.sectionNames()) {
        if (section.find("item_") == std::string::npos) continue;
        total += document.readString(section, "Topic", "No topic").size();
        total += document.readString(section, "Content", "No content").size();
        total += document.readString(section, "StartDate", "1900-01-01").size();
        total += document.readString(section, "StartTime", "").size();
        total += document.readString(section, "LastTime", "").size();
        total += document.readString(section, "EndDate", "").size();
        total += document.readString(section, "ReleaseDate", "").size();
        total += static_cast<std::size_t>(document.readInteger(section, "Interval", 5));
        for (const char* key : kFlagKeys) total += document.readBool(section, key, false) ? 1 : 0;
    }
    return total;
}

void BM_LoadFileAndReadAllKeys(benchmark::State& state) {
    const int reminders = static_cast<int>(state.range(0));
    const std::filesystem::path path = BenchFile("load");
    const std::string text = MakeDataFile(reminders);
    WriteFile(path, text);
    for (auto _ : state) {
        const IniDocument document = IniDocument::load(path);
        benchmark::DoNotOptimize(ReadAllReminders(document));
    }
    std::filesystem::remove(path);
    state.SetComplexityN(reminders);
    state.counters["sections"] = reminders + 1;  // and [SysSet]
    state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadFileAndReadAllKeys)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ParseOnly(benchmark::State& state) {
    const int reminders = static_cast<int>(state.range(0));
    const std::string text = MakeDataFile(reminders);
    for (auto _ : state) {
        benchmark::DoNotOptimize(IniDocument::parse(text));
        state.PauseTiming();
        ReturnFreeMemory();
        state.ResumeTiming();
    }
    state.SetComplexityN(reminders);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["sections"] = reminders + 1;  // and [SysSet]
    state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseOnly)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One alert outcome: parse the file, change one key, write the file atomically.
void BM_WriteStringAndAtomicSave(benchmark::State& state) {
    const int reminders = static_cast<int>(state.range(0));
    const std::filesystem::path path = BenchFile("write");
    WriteFile(path, MakeDataFile(reminders));
    const IniFile file(path);
    int minute = 0;
    for (auto _ : state) {
        const std::string time = "10:" + std::to_string(10 + minute++ % 50);
        const quillot::IoStatus status =
            file.writeString("item_" + std::to_string(reminders / 2), "LastTime", time);
        if (!status) state.SkipWithError(status.error.c_str());
    }
    std::filesystem::remove(path);
    state.counters["sections"] = reminders;
}
BENCHMARK(BM_WriteStringAndAtomicSave)->Arg(10000)->Unit(benchmark::kMillisecond);

// Releasing every reminder: erasing all sections of one document, then writing it.
void BM_EraseAllSectionsAndSerialize(benchmark::State& state) {
    const int reminders = static_cast<int>(state.range(0));
    const IniDocument loaded = IniDocument::parse(MakeDataFile(reminders));
    for (auto _ : state) {
        state.PauseTiming();
        IniDocument document = loaded;
        state.ResumeTiming();
        for (int i = 1; i <= reminders; ++i) document.eraseSection("item_" + std::to_string(i));
        benchmark::DoNotOptimize(document.serialize());
    }
    state.SetComplexityN(reminders);
}
BENCHMARK(BM_EraseAllSectionsAndSerialize)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
