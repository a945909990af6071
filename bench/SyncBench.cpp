// The sync against Debian's Radicale on 127.0.0.1, started by the tests' harness:
//
//   bench_SyncBench [COUNT ...]     (default: 1000 10000)
//
// For each count, on a fresh calendar: the first sync of a data file of COUNT reminders
// of every kind, run as a child process of its own so that its wall time and peak
// resident memory are the sync's alone (wait4); then, in this process, the requests an
// incremental sync takes, counted by kind on the CalendarServer interface: after one
// edit here, after one change by another client, and with nothing changed. Prints the
// figures; asserts nothing.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/CalendarSync.h"
#include "core/DataFile.h"
#include "core/IniFile.h"
#include "core/ReminderEditor.h"
#include "core/ReminderTable.h"
#include "platform/CalDav.h"
#include "tests/platform/RadicaleServer.h"
#include "tests/sync/ObservedServer.h"
#include "tests/sync/SyncText.h"

// POSIX leaves it to the program to declare environ. RunChild hands it to posix_spawn, and that is
// how the password Bench sets with setenv reaches the child without standing among its arguments.
extern char** environ;

namespace quillot {
namespace {

using namespace std::chrono;
constexpr char kZone[] = "Asia/Shanghai";

// The child and the syncs in this process share this fixed moment. It lies before the first start
// date WriteReminders can produce, 2027-01-01, so every reminder is still ahead on whatever day
// the benchmark runs.
LocalDateTime Now() {
    return {2026y / December / 18, hours(10)};
}

// COUNT reminders of every kind, in one write, as a long-used file would hold them.
bool WriteReminders(const std::filesystem::path& file, int count, const SyncSettings& settings) {
    static constexpr RepeatKind kKinds[] = {RepeatKind::Once,   RepeatKind::Daily,
                                            RepeatKind::Weekly, RepeatKind::Monthly,
                                            RepeatKind::Yearly, RepeatKind::LunarYearly};
    // The settings and all the reminders go into one update, so preparing the file costs a single
    // write instead of one per reminder.
    const IoStatus written = IniFile(file).update([&](IniDocument& document) {
        WriteSyncSettings(document, settings);
        for (int i = 0; i < count; ++i) {
            Reminder reminder;
            reminder.Id = NewReminderId(i);
            reminder.Uid = NewReminderUid();
            reminder.Topic = "提醒 " + std::to_string(i + 1);
            reminder.Content = "第 " + std::to_string(i + 1) + " 条的说明，带一点中文文字";
            // The day stays within 1 to 28, so that it exists in every month, February too.
            const int day = 1 + i % 28;
            // The month runs through 1 to 12 and both parts are padded to two digits: i = 40 gives
            // month 1 + 4 and day 1 + 12, so "2027-05-13".
            reminder.StartDate = "2027-" + std::string(i % 12 < 9 ? "0" : "") +
                                 std::to_string(1 + i % 12) + (day < 10 ? "-0" : "-") +
                                 std::to_string(day);
            reminder.StartTime = "09:30";
            // The same moment as StartTime. A LastTime that differs from the start time marks a
            // snoozed reminder (see ShownOccurrenceDay), and none of these is one.
            reminder.LastTime = hours(9) + minutes(30);
            reminder.EndDate = reminder.StartDate;
            reminder.Interval = 5;
            reminder.IsUseAlarmSound = i % 2 == 0;
            const RepeatKind kind = kKinds[i % 6];
            reminder.Repeat = kind;
            reminder.IsOnlyThisDay = kind == RepeatKind::Once;
            reminder.IsEveryDay = kind == RepeatKind::Daily;
            // True for the monthly, yearly and lunar kinds as well as the weekly one; Repeat tells
            // them apart, and only the weekly kind gets weekdays.
            reminder.IsEveryWeek = kind != RepeatKind::Once && kind != RepeatKind::Daily;
            if (kind == RepeatKind::Weekly) reminder.Weekdays = WeekdaySet{Monday, Thursday};
            WriteReminderSection(document, reminder);
        }
    });
    if (!written.ok) std::cerr << "cannot write " << file << ": " << written.error << "\n";
    return written.ok;
}

struct ChildRun {
    // Stays -1 when the child could not be started or waited for, so such a run never reads as a
    // success.
    int status = -1;
    double seconds = 0;
    double cpuSeconds = 0;  // the child's own, user and system
    long peakKiB = 0;
};

// This program again, as `--sync-once FILE URL USER`, timed and measured.
ChildRun RunChild(const std::string& self, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // All strings must be in place before the pointers to them are taken below: a vector that
    // grows moves its strings, and a short string keeps its characters inside itself.
    std::vector<std::string> owned{self};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    for (std::string& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ChildRun run;
    // Taken before the spawn, so the wall time includes starting the process and loading the
    // program.
    const auto start = steady_clock::now();
    pid_t pid = 0;
    // The two null arguments ask for no file actions and no attributes, so the child inherits this
    // process's output and its result line appears among the figures here. The path is used as
    // given, with no search of PATH.
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return run;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would add up the
    // CPU time of all children so far and give the peak of the largest, mixing the counts.
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = duration<double>(steady_clock::now() - start).count();
    // A child ended by a signal is reported the way a shell does it: signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Linux gives ru_maxrss in KiB, which Bench divides by 1024 for its MB figure.
    run.peakKiB = usage.ru_maxrss;
    const auto cpu = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    };
    run.cpuSeconds = cpu(usage.ru_utime) + cpu(usage.ru_stime);
    return run;
}

// The child's whole work: open the calendar, sync once, print the outcome. The exit code is 0 only
// for a successful outcome, and it comes back to Bench as ChildRun::status.
int SyncOnce(const char* file, const char* url, const char* user) {
    const char* password = std::getenv("QUILLOT_SYNC_PASSWORD");
    auto server = OpenCalendar({url, user, password ? password : "", ""}, url);
    if (!server) return 1;
    const SyncOutcome outcome = SyncCalendar(file, *server, Now(), kZone);
    std::cout << "  child: " << DescribeOutcome(outcome) << std::endl;
    return outcome.ok() ? 0 : 1;
}

std::string Counted(const ObservedServer::Counts& counts) {
    return "changes (REPORT) " + std::to_string(counts.Changes) + ", fetch (multiget REPORT) " +
           std::to_string(counts.Fetch) + ", PUT " + std::to_string(counts.Put) + ", DELETE " +
           std::to_string(counts.Remove);
}

// One sync in this process through the counting decorator.
void Incremental(const char* what, const std::filesystem::path& file,
                 const testing::RadicaleServer& radicale, const std::string& url) {
    auto real = OpenCalendar(
        {url, radicale.user().toStdString(), radicale.password().toStdString(), ""}, url);
    // A new decorator for each call, so the counts printed below belong to this sync alone.
    ObservedServer counting(*real);
    // Started after the calendar is opened, so the figure covers SyncCalendar and not
    // OpenCalendar.
    const auto start = steady_clock::now();
    const SyncOutcome outcome = SyncCalendar(file, counting, Now(), kZone);
    const double seconds = duration<double>(steady_clock::now() - start).count();
    std::printf("  incremental sync %s: %.3f s; requests: %s (%s)\n", what, seconds,
                Counted(counting.counts()).c_str(), DescribeOutcome(outcome).c_str());
}

// Runs one count on a server, calendar and folder of its own. The order matters: the child's first
// sync leaves the data file and the calendar in step, and each incremental sync then starts from
// the state the one before it left.
int Bench(const std::string& self, int count) {
    testing::RadicaleServer radicale;
    if (!radicale.start()) {
        std::cerr << radicale.error().toStdString() << "\n";
        return 1;
    }
    const std::string url = radicale.makeCalendar("bench", "Bench").toStdString();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quillot-syncbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "System.ini";
    const std::string user = radicale.user().toStdString();
    SyncSettings settings{url, user, url, "Bench", ""};
    if (url.empty() || !WriteReminders(file, count, settings)) return 1;
    // Must come before RunChild, which passes the environment on. The final 1 replaces the value
    // an earlier count left behind.
    setenv("QUILLOT_SYNC_PASSWORD", radicale.password().toStdString().c_str(), 1);

    std::printf("%d reminders (%.1f MB data file)\n", count,
                static_cast<double>(std::filesystem::file_size(file)) / 1e6);
    // With the program's own name these make five arguments, which is what main tests for before
    // it takes the child's path.
    const ChildRun first = RunChild(self, {"--sync-once", file.string(), url, user});
    std::printf("  first sync: %.1f s wall, %.1f s CPU in Quillot, peak RSS %.1f MB (exit %d)\n",
                first.seconds, first.cpuSeconds, static_cast<double>(first.peakKiB) / 1024,
                first.status);

    Incremental("with nothing changed", file, radicale, url);
    // Read only now, since the child, a separate process, has worked on the file since it was
    // written.
    ReminderTable table = LoadSettings(file, Now(), "").Reminders;
    if (!table.empty()) {
        ReminderInput input = EditorInputFor(table[count / 2], 2027y / March / 1);
        input.Topic += "（改）";
        const std::string id = table[count / 2].Id;
        if (!SaveReminder(file, table, input, id).Status.ok) return 1;
        Incremental("after one edit here", file, radicale, url);
        // The other client's change goes to the server directly, past the data file, so only the
        // next sync can discover it. It takes the second reminder; for 1000 reminders the edit
        // above went to index 500, so the two do not meet.
        const std::string href =
            IniFile(file).readString(table[1].Id, kSyncHrefKey, table[1].Uid + ".ics");
        radicale.request(
            "PUT", QString::fromStdString(href),
            testing::RadicaleServer::EventText(QString::fromStdString(table[1].Uid), "别处改的"),
            {{"Content-Type", "text/calendar; charset=utf-8"}});
        Incremental("after one change by another client", file, radicale, url);
    }
    std::filesystem::remove_all(folder);
    radicale.stop();
    // Only the child's result decides the exit code; the outcomes of the incremental syncs are
    // just printed.
    return first.status;
}

}  // namespace
}  // namespace quillot

int main(int argc, char** argv) {
    // Handled before QCoreApplication is created, so the child's time and memory do not include
    // it.
    if (argc == 5 && std::string(argv[1]) == "--sync-once")
        return quillot::SyncOnce(argv[2], argv[3], argv[4]);
    QCoreApplication application(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1000, 10000};
    // argv[0] may be a bare name found through PATH or a relative path; the resolved link gives
    // posix_spawn a full path.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    int failed = 0;
    // A count that fails does not stop the later ones; its nonzero status stays in the result.
    for (int count : counts) failed |= quillot::Bench(self, count);
    return failed;
}
