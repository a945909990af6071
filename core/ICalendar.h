#pragma once

// Reminders as iCalendar (RFC 5545), both ways, through libical.
//
// Export: each reminder is a VEVENT with a VALARM at its time (ACTION:DISPLAY, and a
// second one with ACTION:AUDIO when it sounds), its UID, SUMMARY and DESCRIPTION,
// DTSTART in local time with the TZID of the system's zone, the end date as UNTIL and
// today's release as an EXDATE. Every kind is said in plain RFC 5545 where that can be
// exact (see RepeatRuleFor); lunar-yearly reminders take one of two forms:
// - LunarForm::Dates (the default): the days up to the end date or the end of 2100 as
//   RDATEs, with the RFC 7529 rule in X-QUILLOT-RRULE. Every reader shows the right
//   days, and servers that refuse RSCALE (Radicale) accept it;
// - LunarForm::Rule: the RFC 7529 rule itself as the RRULE
//   (RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15;SKIP=BACKWARD, a leap month as
//   BYMONTH=2L), for readers that expand it.
//
// Import: VEVENTs and VTODOs with a DUE become reminders when one of the repeat kinds
// says exactly what the event's rule says; anything else is refused with a reason,
// never bent. Both lunar forms are read back as lunar-yearly reminders.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/IniDocument.h"
#include "core/IoStatus.h"
#include "core/Recurrence.h"
#include "core/ReminderTable.h"

namespace quillot {

// Properties of our own in an exported event.
inline constexpr std::string_view kLunarRuleProperty = "X-QUILLOT-RRULE";
inline constexpr std::string_view kSnoozeProperty = "X-QUILLOT-SNOOZE";

// Bounds on a file to import, checked before libical sees it: a calendar of a few
// thousand events is far below them, a hostile file is stopped by them.
inline constexpr std::size_t kMaxCalendarBytes = 32u << 20;
inline constexpr std::size_t kMaxCalendarLineBytes = 1u << 20;  // one unfolded line
inline constexpr std::size_t kMaxCalendarComponents = 100'000;

enum class LunarForm { Dates, Rule };

struct CalendarExportOptions {
    // IANA name of the local zone for TZID; empty writes floating local times.
    std::string TimeZone;
    LunarForm Lunar = LunarForm::Dates;
};

// The reason an event whose days are all past is left out. A sync takes such an event
// for one that ended, not for one no reminder can say.
inline constexpr std::string_view kPastEventReason = "已过去，以后不再发生";

// An event left out, with the reason in Chinese.
struct CalendarNote {
    std::string Summary;
    std::string Reason;
};

struct CalendarText {
    std::string Text;
    std::vector<CalendarNote> Skipped;  // reminders no event can carry
};

// The RRULE value for a reminder of an RFC 5545 kind starting on `start` (without UNTIL),
// or the RFC 7529 rule for a lunar one; "" for a one-day reminder or where no rule can
// say it (a lunar date outside 1901..2100, a weekly one on no weekday).
std::string RepeatRuleFor(const Recurrence& recurrence);

// The calendar for `reminders` at `now`. A reminder without a Uid gets none: callers
// give them one first (ExportReminders does).
CalendarText WriteCalendar(const ReminderTable& reminders, LocalDateTime now,
                           const CalendarExportOptions& options);

struct ExportResult {
    IoStatus Status;
    CalendarText Calendar;
};

// Reads the reminders of the data file and writes the calendar. A reminder without a
// UID gets one from `newUid`, stored in its section in the same locked write, so that
// the next export gives the same UID; when that write fails nothing is exported.
ExportResult ExportReminders(const std::filesystem::path& dataFile, LocalDateTime now,
                             const CalendarExportOptions& options,
                             const std::function<std::string()>& newUid);

struct CalendarReading {
    std::string Error;        // the whole file refused, in Chinese; empty when it was read
    ReminderTable Reminders;  // Id empty, Uid set
    std::vector<CalendarNote> Refused;
};

// The reminders a calendar text describes, as of `now` in the zone `timeZone` (IANA
// name; empty or unknown: times in other zones are taken as UTC).
CalendarReading ReadCalendar(std::string_view text, LocalDateTime now, std::string_view timeZone);

// Reads a file to import, refusing one above kMaxCalendarBytes before reading it.
// Returns the error in Chinese, nothing when `text` holds the file.
std::optional<std::string> ReadCalendarFile(const std::filesystem::path& file, std::string& text);

struct MergeCount {
    std::size_t Added = 0;
    std::size_t Updated = 0;
    std::vector<std::string> Sections;  // the sections written, in the calendar's order
};

// Writes the reminders into the document: over the section that holds the same UID,
// else into a new section. A release for today that the file holds stays.
MergeCount MergeReminders(IniDocument& document, const ReminderTable& reminders,
                          std::chrono::year_month_day today);

struct ImportResult {
    std::string Error;  // the calendar refused as a whole, in Chinese
    IoStatus Status;    // of the data file
    MergeCount Count;
    std::vector<CalendarNote> Refused;
    bool Cancelled = false;
    // The reminders written, as a load reads them; empty unless the write succeeded.
    ReminderTable Written;
};

// Reads `calendarFile` and merges its reminders into the data file in one locked
// read-modify-write. `keepGoing(done, total)`, called as the events are merged, may
// cancel: then nothing is written. A refused file or a failed write changes nothing.
// Puts the reminders of an import into a table loaded before it: over the entry of the
// same section, else at the end. The other entries keep their places and what only
// memory holds (a snooze in force, a decision the file did not take), and a due pass
// running over the table goes on where it was.
void StoreImported(ReminderTable& table, ReminderTable imported);

ImportResult ImportCalendar(const std::filesystem::path& calendarFile,
                            const std::filesystem::path& dataFile, LocalDateTime now,
                            std::string_view timeZone,
                            const std::function<bool(std::size_t, std::size_t)>& keepGoing = {});

// The system's zone as an IANA name: TZ when it names one (":Asia/Shanghai",
// "Asia/Shanghai" or a path under a zoneinfo folder), else the target of the link
// `localtime` (/etc/localtime), else the first line of `timezoneFile` (/etc/timezone);
// "" when none names a zone libical knows.
std::string LocalTimeZoneName(std::optional<std::string_view> tzVariable,
                              const std::filesystem::path& localtime,
                              const std::filesystem::path& timezoneFile);

}  // namespace quillot
