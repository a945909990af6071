// Switching the calendar window to another month: the work of one month page (37 cells of
// lunar texts and colours, the information bar), reached the way the month list reaches it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <chrono>

#include "core/Clock.h"
#include "ui/CalendarWindow.h"

using namespace quillot;

namespace {

using namespace std::chrono_literals;

const quillot::LocalDateTime kToday{std::chrono::year{2026} / 12 / 16, 9h};

// The user picks month index `index` from the list.
void PickMonth(CalendarWindow& window, int index) {
    auto* monthBox = window.findChild<QComboBox*>(QStringLiteral("monthBox"));
    monthBox->setCurrentIndex(index);
    emit monthBox->activated(index);
}

void BM_SwitchMonth(benchmark::State& state) {
    const quillot::FixedClock clock(kToday);
    CalendarWindow window(clock);
    window.show();
    QApplication::processEvents();
    const auto* selectedDate = window.findChild<QLabel*>(QStringLiteral("selectedDateLabel"));
    int month = 0;
    for (auto _ : state) {
        PickMonth(window, month);
        month = (month + 1) % 12;
        benchmark::DoNotOptimize(selectedDate->text());
    }
}
BENCHMARK(BM_SwitchMonth)->Unit(benchmark::kMillisecond);

// The same, followed by the repaint the user then sees.
void BM_SwitchMonthAndPaint(benchmark::State& state) {
    const quillot::FixedClock clock(kToday);
    CalendarWindow window(clock);
    window.show();
    QApplication::processEvents();
    int month = 0;
    for (auto _ : state) {
        PickMonth(window, month);
        month = (month + 1) % 12;
        window.repaint();
    }
}
BENCHMARK(BM_SwitchMonthAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
