#pragma once

// The program's command line, and the listing that --list prints. Both are decided here
// so that they can be tested without starting the program.

#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/IniDocument.h"

namespace quillot {

enum class CommandAction { Run, List, Export, Import, Help, Version, Error };

struct CommandLine {
    CommandAction action = CommandAction::Run;
    // The FILE of --data, as given; empty when the option was not given.
    std::string dataFile;
    // The FILE of --export or --import ("-" for standard output with --export).
    std::string calendarFile;
    // --lunar-rrule: lunar reminders as RFC 7529 rules rather than their dates.
    bool lunarRule = false;
    // For CommandAction::Error: one line saying what was wrong.
    std::string error;
};

// `arguments` without the program's name. --help and --version win over everything
// else; the first unknown option or a --data without its FILE is an error.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints.
std::string UsageText();
// The line --version prints.
std::string VersionText();

// One line per reminder section of the document, in file order, read as the program
// reads it at `now` (ReadReminder), tab-separated: Id, topic, start date, start
// time, repeat ("once", "daily", "weekly" with the days, e.g. "weekly Mon,Fri",
// "monthly", "yearly" or "lunar-yearly"), end date (empty when there is none), and the
// day and time the main window's list shows (ReminderStartDate: for the calendar kinds
// the next day the reminder falls on). A section the program would never fire because
// a date or time in it cannot be read gives Id, topic, "unreadable". Tabs in a
// topic become blanks, so the columns stay where they are.
std::vector<std::string> ListReminders(const IniDocument& document, const LocalDateTime& now);

}  // namespace quillot
