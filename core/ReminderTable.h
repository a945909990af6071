#pragma once

// The reminders in memory, their loading from System.ini with the expiry pass, and
// removals.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/DataFile.h"
#include "core/IniFile.h"
#include "core/MonthPage.h"
#include "core/Recurrence.h"
#include "core/SyncSettings.h"

namespace quillot {

struct Reminder {
    std::string Id;
    // Its lasting identity (kReminderUidKey); empty for one from an older file until
    // its section is next written.
    std::string Uid;
    std::string Topic;
    std::string Content;
    std::string StartDate;  // "YYYY-MM-DD"
    std::string StartTime;  // the editor's text, "hh:mm" or " h:mm"
    std::string EndDate;    // "YYYY-MM-DD"
    bool EndDateFlag = false;
    int Interval = 0;         // snooze minutes set in the editor, stored
    int LastInterval = 0;     // snooze minutes in force, memory only
    TimeOfDay LastTime{0};    // time of the last snooze; equal to StartTime when none
    std::string ReleaseDate;  // "YYYY-MM-DD" or empty
    bool IsUseAlarmSound = false;
    bool IsOnlyThisDay = false;
    bool IsEveryDay = false;
    bool IsEveryWeek = false;
    WeekdaySet Weekdays;  // the weekly reminder's days, IsMonday .. IsSunday
    // Every month, every year or every year by the lunar calendar, stored in the key
    // RepeatKind with the flags above in the form written beside it. Any other value
    // leaves the repetition to the flags, as it always was.
    RepeatKind Repeat = RepeatKind::Once;

    // The day of a pending snooze: one that runs past midnight is due on the
    // following day, which needs the day it began. Kept in the file beside LastTime.
    std::optional<std::chrono::year_month_day> SnoozeDate;
    // The day of the alert that the pending snooze put off; a release for today of
    // the alert when it comes back (after midnight, perhaps) releases this day.
    std::optional<std::chrono::year_month_day> SnoozedOccurrence;
    // False when StartDate or StartTime (or the stored LastTime) in the file does not
    // have its form: the reminder is kept and listed but never fires until the editor
    // saves it again.
    bool IsReadable = true;
};

using ReminderTable = std::vector<Reminder>;

// What the startup load gives the main window.
struct LoadedSettings {
    // A file that exists and cannot be read (a folder of that name, no permission):
    // everything else is the defaults, and it is reported to the user.
    IoStatus ReadStatus;
    SysSettings Settings;
    std::vector<std::string> EyeRestPictures;
    ReminderTable Reminders;
    // The erasing of expired sections; a failure keeps them in the file (they are
    // left out of the table all the same) and is reported to the user.
    IoStatus PruneStatus;
    // The calendar account, so that the start need not read the file again for it.
    SyncSettings Sync;
};

// Reads SysSet, ScenePic and every reminder section (one parse), drops and erases the
// sections of reminders that can never fire again (one atomic rewrite, only when
// something expired), and reads the kept ones with ReadReminder. Holds the
// file's lock throughout, and removes the temporary files a killed write left.
LoadedSettings LoadSettings(const std::filesystem::path& dataFile, LocalDateTime now,
                            std::string_view defaultMusicPath);

// At the first tick of a new day: erases the sections the load would erase as expired
// (one rewrite, only when something expired) and drops their entries from the table,
// even when the file cannot take the change.
[[nodiscard]] IoStatus PruneExpiredReminders(const std::filesystem::path& dataFile,
                                             ReminderTable& table,
                                             std::chrono::year_month_day today);

// The first entry with this Id, from index 0 upward.
std::optional<std::size_t> FindReminder(const ReminderTable& table, std::string_view reminderId);

// Removes entry k; later entries move down one place.
void RemoveReminder(ReminderTable& table, std::size_t k);

// Appends the Id of entry `index` to the queue of removals for ever.
void AddToDeleteQueue(const ReminderTable& table, std::size_t index,
                      std::vector<std::string>& deleteQueue);

// For each queued Id in order, removes the first entry with it (if any).
void ApplyDeleteQueue(ReminderTable& table, const std::vector<std::string>& deleteQueue);

// "删除": erases the reminder's section; only when the file holds that, the entry
// leaves the table. A section that is no longer in the file, or that now holds
// another reminder (HoldsReminder), is left alone; the entry leaves the table as
// well, and the status says so (sectionGone).
[[nodiscard]] IoStatus DeleteReminder(const std::filesystem::path& dataFile, ReminderTable& table,
                                      std::string_view reminderId);

// "全部删除": erases the sections of the given Ids (the list's rows) in one
// rewrite, each only while it holds the listed reminder; only when that succeeded,
// the table is emptied.
[[nodiscard]] IoStatus DeleteAllReminders(const std::filesystem::path& dataFile,
                                          ReminderTable& table,
                                          const std::vector<std::string>& reminderIds);

// The days the entry falls on by the due rule: its kind (a one-day reminder, or none of
// the flags, as the due check reads them), its start date and its weekdays. Nothing when
// the start date cannot be read.
std::optional<Recurrence> RecurrenceOf(const Reminder& reminder);

// The entries as the calendar marks them: each with its days, its end date when that
// applies to a repeating reminder, and its topic; unreadable entries are left out.
std::vector<CalendarReminder> CalendarRemindersOf(const ReminderTable& table);

// IsOnlyThisDay, IsEveryDay, IsEveryWeek and the weekday flags of the entry.
RepeatFlags RepeatFlagsOf(const Reminder& reminder);

// The date of the list row's second column: StartDate. For a reminder every month,
// every year or every year by the lunar calendar, the date of its next day from `today`
// on (from tomorrow when today's is released); when there is none (a lunar one past
// 2100), StartDate.
std::string ReminderStartDate(const Reminder& reminder, std::chrono::year_month_day today);

// The list row's second column: ReminderStartDate, a blank, StartTime.
std::string ReminderStartText(const Reminder& reminder, std::chrono::year_month_day today);

}  // namespace quillot
