#include "core/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/DataFile.h"
#include "core/DateText.h"
#include "core/Recurrence.h"
#include "core/Version.h"

namespace quillot {

namespace {

constexpr std::string_view kDataOption = "--data";

CommandLine Error(std::string message) {
    return {CommandAction::Error, {}, std::move(message)};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    bool list = false;
    bool help = false;
    bool version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--list") {
            list = true;
        } else if (argument == kDataOption) {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                return Error("option --data needs a FILE");
            }
            result.dataFile = arguments[++i];
        } else if (argument.starts_with(std::string(kDataOption) + "=")) {
            result.dataFile = argument.substr(kDataOption.size() + 1);
            if (result.dataFile.empty()) return Error("option --data needs a FILE");
        } else if (argument.starts_with("-")) {
            return Error("unknown option " + argument + " (see --help)");
        } else {
            return Error("unexpected argument " + argument + " (see --help)");
        }
    }
    if (help) {
        result.action = CommandAction::Help;
    } else if (version) {
        result.action = CommandAction::Version;
    } else if (list) {
        result.action = CommandAction::List;
    }
    return result;
}

std::string UsageText() {
    return "Usage: quillot [--data FILE]\n"
           "       quillot --list [--data FILE]\n"
           "       quillot --help | --version\n"
           "\n"
           "Memo reminders with alerts, eye-rest breaks and a lunar calendar.\n"
           "\n"
           "  --data FILE  use FILE as the data file (System.ini)\n"
           "  --list       print the reminders, one a line, tab-separated, and exit\n"
           "  --help       print this text and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "The data file is System.ini beside the program when one is there (portable\n"
           "use), otherwise $XDG_DATA_HOME/quillot/System.ini (~/.local/share/quillot).\n"
           "A second start for the same data file brings the running window to the front.\n";
}

std::string VersionText() {
    return "quillot " + std::string(kQuillotVersion);
}

std::vector<std::string> ListReminders(const IniDocument& document) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kDays{{
        {"IsMonday", "Mon"},
        {"IsTuesday", "Tue"},
        {"IsWednesday", "Wed"},
        {"IsThursday", "Thu"},
        {"IsFriday", "Fri"},
        {"IsSaturday", "Sat"},
        {"IsSunday", "Sun"},
    }};
    std::vector<std::string> lines;
    document.ForEachSection([&](std::string_view name, const IniDocument::SectionReader& section) {
        if (!IsItemSection(name)) return;
        std::string topic = section.ReadString("Topic", "No topic");
        std::replace(topic.begin(), topic.end(), '\t', ' ');
        std::string line = std::string(name) + '\t' + topic + '\t';

        // The defaults are those the program reads with, except for the values it
        // would take from the clock: a missing time or end date has nothing to show.
        const auto startDate = ParseDate(section.ReadString("StartDate", "1900-01-01"));
        const auto startTime = ParseTime(section.ReadString("StartTime", ""));
        const std::string endText = section.ReadString("EndDate", "");
        const auto endDate = ParseDate(endText);
        const bool isOnlyThisDay = section.ReadBool("IsOnlyThisDay", true);
        const bool isEveryDay = section.ReadBool("IsEveryDay", false);
        const bool isEveryWeek = section.ReadBool("IsEveryWeek", false);
        const bool hasEnd =
            !isOnlyThisDay && (isEveryDay || isEveryWeek) && section.ReadBool("EndDateFlag", false);
        if (!startDate || !startTime || (hasEnd && !endDate)) {
            lines.push_back(line + "unreadable");
            return;
        }

        // As the due check reads them: a weekly reminder fires on its days only, and one
        // that repeats neither way nor is for one day fires every day. A calendar kind
        // counts only beside the old keys in the form it was written with.
        RepeatFlags flags{isOnlyThisDay, isEveryDay, isEveryWeek, 0};
        for (std::size_t i = 0; i < kDays.size(); ++i)
            if (section.ReadBool(kDays[i].first, false))
                flags.Weekdays |= static_cast<WeekdaySet>(1u << i);
        const RepeatKind kind = ReadRepeatKind(flags, section.ReadString(kRepeatKindKey, ""));
        std::string repeat;
        if (IsCalendarKind(kind)) {
            repeat = FormatRepeatKind(kind);
        } else if (isOnlyThisDay) {
            repeat = "once";
        } else if (isEveryWeek) {
            repeat = "weekly";
            char separator = ' ';
            for (std::size_t i = 0; i < kDays.size(); ++i) {
                if ((flags.Weekdays & (1u << i)) == 0) continue;
                repeat += separator;
                repeat += kDays[i].second;
                separator = ',';
            }
        } else {
            repeat = "daily";
        }
        line += FormatDate(*startDate) + '\t' + FormatTime(*startTime) + '\t' + repeat + '\t';
        if (hasEnd) line += FormatDate(*endDate);
        lines.push_back(std::move(line));
    });
    return lines;
}

}  // namespace quillot
