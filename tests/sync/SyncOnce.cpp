// One sync of a data file with a calendar, as the program's sync thread runs it, for the
// scripts that kill it mid-way or time it, and the edits those scripts make between
// syncs, through the program's own paths (the editor's save, 删除):
//
//   sync_once DATA_FILE CALENDAR_URL USER    one sync (password in QUILLOT_SYNC_PASSWORD)
//   sync_once --add DATA_FILE TOPIC          a new reminder, every day from 2027-03-01 9:30
//   sync_once --retitle DATA_FILE TOPIC NEW  the editor's save with a new topic
//   sync_once --delete DATA_FILE TOPIC       删除
//   sync_once --list DATA_FILE               "UID<tab>TOPIC", one reminder a line
//
// A sync prints one line, "ok sent=.. received=.. deleted-there=.. deleted-here=..
// conflicts=.. unrepresentable=..", and exits 0, or "failed ..." with the error and
// exits 1; "sync_once: syncing" on standard error marks its start. The first sync of a data file
// sets the account up in it, as the settings window's save does.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "core/CalendarSync.h"
#include "core/Clock.h"
#include "core/ICalendar.h"
#include "core/IniFile.h"
#include "core/ReminderEditor.h"
#include "core/ReminderTable.h"
#include "platform/CalDav.h"
#include "tests/sync/SyncText.h"

namespace quillot {
namespace {

int Sync(const std::string& dataFile, const std::string& calendarUrl, const std::string& user) {
    const char* password = std::getenv("QUILLOT_SYNC_PASSWORD");
    const CalDavAccount account{calendarUrl, user, password ? password : "", ""};
    const IoStatus setUp = IniFile(dataFile).update([&](IniDocument& document) {
        SyncSettings settings = ReadSyncSettings(document);
        if (settings.Calendar == calendarUrl && settings.User == user) return;
        settings.Server = calendarUrl;
        settings.User = user;
        settings.Calendar = calendarUrl;
        WriteSyncSettings(document, settings);
    });
    if (!setUp.ok) {
        std::cout << "failed file=" << setUp.error << std::endl;
        return 1;
    }
    const char* tz = std::getenv("TZ");
    const std::string zone = LocalTimeZoneName(
        tz ? std::optional<std::string_view>(tz) : std::nullopt, "/etc/localtime", "/etc/timezone");
    const auto server = OpenCalendar(account, calendarUrl);
    if (!server) {
        std::cout << "failed: no calendar server for " << calendarUrl << std::endl;
        return 1;
    }
    // For the kill script: a kill after this line landed in the sync itself.
    std::cerr << "sync_once: syncing" << std::endl;
    const SyncOutcome outcome = SyncCalendar(dataFile, *server, SystemClock().now(), zone);
    std::cout << DescribeOutcome(outcome) << std::endl;
    return outcome.ok() ? 0 : 1;
}

ReminderTable Load(const std::string& dataFile) {
    return LoadSettings(dataFile, SystemClock().now(), "").Reminders;
}

std::optional<std::size_t> FindTopic(const ReminderTable& table, std::string_view topic) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const Reminder& r) { return r.Topic == topic; });
    if (found == table.end()) return std::nullopt;
    return static_cast<std::size_t>(found - table.begin());
}

int Report(const IoStatus& status) {
    if (status.ok) return 0;
    std::cerr << "sync_once: " << status.error << "\n";
    return 1;
}

int Edit(std::string_view command, const std::string& dataFile, const std::string& topic,
         const std::string& newTopic) {
    using namespace std::chrono;
    ReminderTable table = Load(dataFile);
    if (command == "--add") {
        ReminderInput input;
        input.Topic = topic;
        input.StartDate = 2027y / March / 1;
        input.EndDate = input.StartDate;  // the editor shows the start date there
        input.StartTimeText = " 9:30";
        input.IsOnlyThisDay = false;
        input.IsEveryDay = true;
        return Report(SaveReminder(dataFile, table, input, "").Status);
    }
    const auto index = FindTopic(table, topic);
    if (!index) {
        std::cerr << "sync_once: no reminder " << topic << "\n";
        return 1;
    }
    if (command == "--delete") return Report(DeleteReminder(dataFile, table, table[*index].Id));
    ReminderInput input = EditorInputFor(table[*index], 2027y / March / 1);
    input.Topic = newTopic;
    const std::string id = table[*index].Id;
    return Report(SaveReminder(dataFile, table, input, id).Status);
}

}  // namespace
}  // namespace quillot

int main(int argc, char** argv) {
    using namespace quillot;
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "--list" && argc == 3) {
        for (const Reminder& reminder : Load(argv[2]))
            std::cout << reminder.Uid << '\t' << reminder.Topic << '\n';
        return 0;
    }
    if ((command == "--add" || command == "--delete") && argc == 4)
        return Edit(command, argv[2], argv[3], "");
    if (command == "--retitle" && argc == 5) return Edit(command, argv[2], argv[3], argv[4]);
    if (argc == 4 && !command.starts_with("--")) return Sync(argv[1], argv[2], argv[3]);
    std::cerr << "usage: sync_once DATA_FILE CALENDAR_URL USER (password in "
                 "QUILLOT_SYNC_PASSWORD)\n"
                 "       sync_once --add|--delete DATA_FILE TOPIC\n"
                 "       sync_once --retitle DATA_FILE TOPIC NEW_TOPIC\n"
                 "       sync_once --list DATA_FILE\n";
    return 2;
}
