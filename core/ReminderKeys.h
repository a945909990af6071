#pragma once

// The keys of a reminder's section in one table: the load, the editor's save and
// `quillot --list` all go through it, so a key is named, read with its default and
// written in one place.

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "core/Clock.h"
#include "core/IniDocument.h"

namespace quillot {

struct Reminder;

// Keys that the alert's decisions write on their own.
inline constexpr std::string_view kLastTimeKey = "LastTime";
inline constexpr std::string_view kReleaseDateKey = "ReleaseDate";

// What the defaults of missing keys are made of: the load's day and time.
struct ReminderReadContext {
    explicit ReminderReadContext(const LocalDateTime& now);
    std::chrono::year_month_day today;
    std::string todayText;  // "YYYY-MM-DD"
    std::string nowText;    // "hh:mm"
};

struct ReminderKey {
    using Reader = void (*)(const IniDocument::SectionReader& section, const ReminderKey& key,
                            const ReminderReadContext& context, Reminder& reminder);
    using Writer = void (*)(IniDocument& document, std::string_view section, const ReminderKey& key,
                            const Reminder& reminder);

    std::string_view Name;
    // Reads the key into its field, with the default the program reads it with. A
    // reader may use the fields of the keys above it in the table.
    Reader Read;
    // Writes (or deletes) the key as the editor's save does.
    Writer Write;
    // For a plain text or yes/no key: what a missing key reads as ("1" or "0" for yes/no).
    std::string_view Default{};
    // For the seven weekday keys: the day the key stands for.
    std::chrono::weekday Weekday{};
};

// Every key of a reminder's section, in the order the editor's save writes them.
std::span<const ReminderKey> ReminderKeys();

// A reminder section as the program reads it. A key that is missing reads as its
// default; StartTime and LastTime default to the time of `context`, EndDate to its day.
// A start date, start time, last time or end date that cannot be read leaves the
// reminder unreadable (IsReadable false). A pending snooze counts only when it is of
// today or yesterday.
Reminder ReadReminder(const IniDocument::SectionReader& section, std::string reminderId,
                      const ReminderReadContext& context);

}  // namespace quillot
