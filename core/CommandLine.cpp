/*
 * Turns the program's arguments into one CommandLine, supplies the help and version texts, and
 * renders the reminders of a data file as tab-separated lines. Parsing first gathers flags and
 * file names in a single pass and settles on one action afterwards, so the order of the options
 * does not matter. Nothing here prints or opens a file: mistakes come back as an Error action with
 * a message, and the listing works on an IniDocument and a time handed in by the caller.
 */
#include "core/CommandLine.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/DataFile.h"
#include "core/DateText.h"
#include "core/ReminderKeys.h"
#include "core/ReminderTable.h"
#include "core/Version.h"

namespace quillot {

namespace {

constexpr std::string_view kDataOption = "--data";

// Starts from a fresh CommandLine, so files and flags gathered before the mistake are not carried
// into the result.
CommandLine Error(std::string message) {
    CommandLine line;
    line.action = CommandAction::Error;
    line.error = std::move(message);
    return line;
}

}  // namespace

// Expects the arguments without the program's name, since element 0 is parsed like the others. A
// mistake found during the pass returns at once, so "--help --bogus" is an error and not the help
// text. With no arguments the result keeps the default action of CommandLine.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    bool list = false;
    bool help = false;
    bool version = false;
    std::optional<CommandAction> calendar;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--list") {
            list = true;
        } else if (argument == "--export" || argument == "--import") {
            // One variable holds either choice, so a repeated --export is refused just like
            // --export followed by --import.
            if (calendar) return Error("give one of --export and --import, once");
            // The next argument is taken as the file even when it begins with a dash, which lets
            // "-" through for standard output.
            if (i + 1 == arguments.size() || arguments[i + 1].empty())
                return Error("option " + argument + " needs a FILE");
            calendar = argument == "--export" ? CommandAction::Export : CommandAction::Import;
            // Stepping over the value keeps the loop from reading the file name as an argument of
            // its own.
            result.calendarFile = arguments[++i];
        } else if (argument == "--lunar-rrule") {
            result.lunarRule = true;
        } else if (argument == kDataOption) {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                return Error("option --data needs a FILE");
            }
            result.dataFile = arguments[++i];
        } else if (argument.starts_with(std::string(kDataOption) + "=")) {
            // "--data" has 6 characters, so the value after "=" starts at index 7. When the option
            // is given more than once, in either form, the last one wins.
            result.dataFile = argument.substr(kDataOption.size() + 1);
            if (result.dataFile.empty()) return Error("option --data needs a FILE");
        } else if (argument.starts_with("-")) {
            // Must come after the known options, which begin with a dash too.
            return Error("unknown option " + argument + " (see --help)");
        } else {
            return Error("unexpected argument " + argument + " (see --help)");
        }
    }
    // Help outranks version, and both outrank the rest, so "--help --list --export a.ics" shows
    // the help instead of the conflict error below.
    if (help) {
        result.action = CommandAction::Help;
    } else if (version) {
        result.action = CommandAction::Version;
    } else if (list && calendar) {
        return Error("--list goes alone, without --export or --import");
    } else if (list) {
        result.action = CommandAction::List;
    } else if (calendar) {
        result.action = *calendar;
    }
    // Checked once the action is settled, so --lunar-rrule may stand before or after --export.
    if (result.lunarRule && result.action != CommandAction::Export &&
        result.action != CommandAction::Help && result.action != CommandAction::Version)
        return Error("--lunar-rrule goes with --export");
    return result;
}

std::string UsageText() {
    return "Usage: quillot [--data FILE]\n"
           "       quillot --list [--data FILE]\n"
           "       quillot --export FILE.ics [--lunar-rrule] [--data FILE]\n"
           "       quillot --import FILE.ics [--data FILE]\n"
           "       quillot --help | --version\n"
           "\n"
           "Memo reminders with alerts, eye-rest breaks and a lunar calendar.\n"
           "\n"
           "  --data FILE  use FILE as the data file (System.ini)\n"
           "  --list       print the reminders, one a line, tab-separated, and exit\n"
           "  --export FILE.ics  write the reminders as iCalendar (FILE - : standard\n"
           "               output) and exit; lunar reminders as their dates up to 2100\n"
           "               with the lunar rule kept beside them\n"
           "  --lunar-rrule  with --export: lunar reminders as RFC 7529 rules\n"
           "               (RSCALE=CHINESE), for readers that expand them\n"
           "  --import FILE.ics  add the file's events as reminders (again: updated by\n"
           "               UID) and exit; what no reminder can say is listed and left out\n"
           "  -h, --help   print this text and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "The data file is System.ini beside the program when one is there (portable\n"
           "use), otherwise $XDG_DATA_HOME/quillot/System.ini (~/.local/share/quillot).\n"
           "A second start for the same data file brings the running window to the front.\n";
}

std::string VersionText() {
    return "quillot " + std::string(kQuillotVersion);
}

// A readable reminder gives seven fields: section name, topic, start date, start time, repeat, end
// date, and the date and time from ReminderStartDate for today. An unreadable one gives three.
std::vector<std::string> ListReminders(const IniDocument& document, const LocalDateTime& now) {
    const ReminderReadContext context(now);
    std::vector<std::string> lines;
    document.forEachSection([&](std::string_view name, const IniDocument::SectionReader& section) {
        if (!IsReminderSection(name)) return;
        const Reminder reminder = ReadReminder(section, std::string(name), context);
        std::string topic = reminder.Topic;
        // A tab inside the topic would shift the columns after it.
        std::replace(topic.begin(), topic.end(), '\t', ' ');
        std::string line = std::string(name) + '\t' + topic + '\t';
        // What the program would never fire shows as such.
        if (!reminder.IsReadable) {
            // Leaves only the lambda, so the listing goes on with the next section. The time
            // parsing further down relies on this early exit.
            lines.push_back(line + "unreadable");
            return;
        }

        std::string repeat;
        switch (reminder.Repeat) {
            case RepeatKind::Once:
                repeat = "once";
                break;
            case RepeatKind::Daily:
                repeat = "daily";
                break;
            case RepeatKind::Weekly: {
                repeat = "weekly";
                // A space precedes the first day and commas the later ones, as in "weekly A,B";
                // with no day set the text stays "weekly".
                char separator = ' ';
                for (const WeekdayKey& weekday : kWeekdayKeys) {
                    if (!reminder.Weekdays.contains(weekday.Weekday)) continue;
                    repeat += separator;
                    repeat += weekday.ShortName;
                    separator = ',';
                }
                break;
            }
            default:
                repeat = FormatRepeatKind(reminder.Repeat);
        }
        // The end date is in force as the load's expiry reads it.
        const bool hasEnd = !reminder.IsOnlyThisDay &&
                            (reminder.IsEveryDay || reminder.IsEveryWeek) && reminder.EndDateFlag;
        // The parsed result is dereferenced unchecked, so this must stay below the IsReadable
        // test.
        const std::string startTime = FormatTime(*ParseTime(reminder.StartTime));
        line += reminder.StartDate + '\t' + startTime + '\t' + repeat + '\t';
        // Without an end date the field stays empty, but its tabs are still written, so the last
        // column keeps its place.
        if (hasEnd) line += reminder.EndDate;
        line += '\t' + ReminderStartDate(reminder, now.date) + ' ' + startTime;
        lines.push_back(std::move(line));
    });
    return lines;
}

}  // namespace quillot
