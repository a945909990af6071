#pragma once

// The checks and the save of the reminder editor.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/IniFile.h"
#include "core/Recurrence.h"
#include "core/ReminderTable.h"

namespace quillot {

// The editor's controls as they stand when "确定" is pressed.
struct ReminderInput {
    std::string Topic;    // untrimmed
    std::string Content;  // untrimmed, may hold line breaks
    std::chrono::year_month_day StartDate{};
    std::string StartTimeText;  // the masked field's text, e.g. " 9:30"
    bool EndDateFlag = false;
    std::chrono::year_month_day EndDate{};
    bool IsUseAlarmSound = true;
    int Interval = 5;
    bool IsOnlyThisDay = true;
    bool IsEveryDay = false;
    bool IsEveryWeek = false;
    bool IsEveryMonth = false;      // 每月提醒
    bool IsEveryYear = false;       // 每年提醒
    bool IsEveryLunarYear = false;  // 农历每年提醒
    WeekdaySet Weekdays;            // 星期一 .. 星期日

    bool operator==(const ReminderInput&) const = default;
};

// The editor's controls for a saved reminder: the inverse of the save. A date the
// file holds in no readable form shows as `fallbackDate`.
ReminderInput EditorInputFor(const Reminder& reminder, std::chrono::year_month_day fallbackDate);

// The topic as it is saved: trimmed, and on one line. A pasted line break would
// otherwise cut the stored topic while the list still showed all of it.
std::string SavedTopic(std::string_view topic);

// The checks in their order; the first failure's message, or nothing when all pass.
std::optional<std::string> CheckReminderInput(const ReminderInput& input,
                                              std::chrono::year_month_day today);

// With none of the repeat boxes checked, the reminder is a one-day reminder.
void NormalizeRepeatKind(ReminderInput& input);

// The kind the repeat boxes choose: the first checked one in the window's order, Once
// when none is.
RepeatKind ChosenRepeatKind(const ReminderInput& input);

// What the editor shows beside the start date: its lunar date ("农历 八月十五") when the
// reminder repeats by the lunar calendar, nothing otherwise.
std::string EditorLunarDateText(const ReminderInput& input);

struct SaveReminderResult {
    IoStatus Status;
    std::string ReminderId;  // the section written
    bool Added = false;      // a new entry was appended
    // The calendar sync took in another version of the reminder while the editor was
    // open: the edit was saved as a new reminder, a conflicting copy, in ReminderId.
    bool SavedAsCopy = false;
};

// Writes the whole section (a new Id and UID when `reminderId` is empty) in one
// atomic rewrite, then appends or overwrites the entry. The entry being modified is
// found by its Id, so a removal while the editor was open cannot make the save write
// elsewhere. A modified reminder whose section is no longer in the file (released
// for ever while the editor was open), or holds another reminder, is not written:
// the status is sectionGone.
// When the write fails, the table is left as it was.
// `syncVersionSeen` is the reminder's server version (kSyncETagKey) when the editor
// opened; a section holding another one now got the server's edit meanwhile, which
// the save must not write over: the edit goes into a conflicting copy instead.
SaveReminderResult SaveReminder(const std::filesystem::path& dataFile, ReminderTable& table,
                                const ReminderInput& input, std::string_view reminderId,
                                std::optional<std::string> syncVersionSeen = std::nullopt);

// The reminder's server version as the data file holds it now; empty when it is not
// synced.
std::string SyncVersionOf(const std::filesystem::path& dataFile, std::string_view reminderId);

// The user's answer to a sectionGone save: the reminder is added again under a new
// Id; an entry still listed under `oldReminderId` gives way to it in its place.
SaveReminderResult AddReminderAgain(const std::filesystem::path& dataFile, ReminderTable& table,
                                    const ReminderInput& input, std::string_view oldReminderId);

}  // namespace quillot
