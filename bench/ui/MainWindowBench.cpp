// The main window: from construction (which loads System.ini) to shown, and
// rebuilding the list.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "mock/FakeAutostart.h"
#include "mock/FakeDesktop.h"
#include "mock/FakePowerOff.h"
#include "mock/FakeSound.h"
#include "ui/MainWindow.h"

using namespace quillot;
using namespace std::chrono;

namespace {

// Nine days after the start date in MakeDataFile and well before its 23:59, so the daily reminders
// have begun while today's time is still ahead.
LocalDateTime BenchNow() {
    return {year{2030} / June / 10d, hours{9}};
}

// A System.ini of `count` daily reminders, none expired (so the load writes nothing).
std::filesystem::path MakeDataFile(const QTemporaryDir& folder, int count) {
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) /
                                       ("System-" + std::to_string(count) + ".ini");
    // The stream is closed when the function returns, so the whole text is in the file before a
    // caller opens a window on it.
    std::ofstream out(file, std::ios::binary);
    out << "[SysSet]\nIsUseScene=0\nEyeSightTime=60\n";
    for (int i = 1; i <= count; ++i) {
        out << "[item_" << i << "]\nTopic=提醒事项 " << i << "\nContent=第 " << i
            << " 条的说明\nStartDate=2030-06-01\nStartTime=23:59\nLastTime=23:59\n"
               "EndDate=2030-06-01\nEndDateFlag=0\nReleaseDate=\nIsUseAlarmSound=1\nInterval=5\n"
               "IsOnlyThisDay=0\nIsEveryDay=1\nIsEveryWeek=0\nIsMonday=0\nIsTuesday=0\n"
               "IsWednesday=0\nIsThursday=0\nIsFriday=0\nIsSaturday=0\nIsSunday=0\n";
    }
    return file;
}

struct Fakes {
    FixedClock clock{BenchNow()};
    FakeDesktop desktop;
    FakePowerOff powerOff;
    FakeAutostart autostart;
    std::shared_ptr<FakeSoundLog> sound = std::make_shared<FakeSoundLog>();

    MainWindowServices Services() {
        return MainWindowServices{clock,
                                  desktop,
                                  powerOff,
                                  autostart,
                                  FakeSoundPlayerFactory(sound),
                                  [] { return false; }};
    }
};

// Each iteration builds a new window on the same data file and the same fakes, so the load is
// measured every time.
void BM_StartToMainWindowShown(benchmark::State& state) {
    QTemporaryDir folder;
    const std::filesystem::path dataFile = MakeDataFile(folder, static_cast<int>(state.range(0)));
    Fakes fakes;
    for (auto _ : state) {
        MainWindow window(dataFile, fakes.Services());
        window.show();
        // The native window handle is null until the window is created, and exposure arrives as an
        // event; without processing events here the loop would not end.
        while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.scheduler().reminders().size());
        // Hiding the window is not part of starting up, so the clock stands still for it.
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(state.range(0)) + " reminders");
}
BENCHMARK(BM_StartToMainWindowShown)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RefreshReminderList(benchmark::State& state) {
    QTemporaryDir folder;
    const std::filesystem::path dataFile = MakeDataFile(folder, static_cast<int>(state.range(0)));
    Fakes fakes;
    MainWindow window(dataFile, fakes.Services());
    window.show();
    // Handles the events of the first showing before the loop, so they do not count towards the
    // first refresh.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        window.refreshList();
        QCoreApplication::processEvents();  // includes the repaint of the list
    }
    state.SetLabel(std::to_string(state.range(0)) + " rows");
}
BENCHMARK(BM_RefreshReminderList)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin while being constructed. A
    // platform set by the caller is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before benchmark::Initialize, so Qt takes its own options out of argv first.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
