#include "core/ReminderTable.h"

#include <algorithm>
#include <unordered_map>

#include "core/AtomicFile.h"
#include "core/CalendarSync.h"
#include "core/DateText.h"
#include "core/DueCheck.h"
#include "core/FileLock.h"
#include "core/ReminderKeys.h"

namespace quillot {
namespace {

// Whether the section can never fire again: the pruning pass, with its own
// defaults (a missing repeat flag counts as set, a missing date as long past).
bool IsExpired(const IniDocument::SectionReader& section, std::chrono::year_month_day today) {
    return IsPastLastDay(
        {section.readBool("IsOnlyThisDay", true), section.readBool("IsEveryDay", true),
         section.readBool("IsEveryWeek", true)},
        ParseDate(section.readString("StartDate", "1900-01-01")),
        section.readBool("EndDateFlag", true),
        ParseDate(section.readString("EndDate", "1900-01-01")), today);
}

}  // namespace

LoadedSettings LoadSettings(const std::filesystem::path& dataFile, LocalDateTime now,
                            std::string_view defaultMusicPath) {
    LoadedSettings loaded;
    // The pruning is a read-modify-write like any other.
    const DataFileLock lock(dataFile);
    if (lock.held()) RemoveStaleTemporaries(dataFile);
    IniDocument document;
    loaded.ReadStatus = IniDocument::tryLoad(dataFile, document);
    loaded.Settings = ReadSysSet(document, defaultMusicPath);
    loaded.EyeRestPictures = ReadEyeRestPictures(document);
    loaded.Sync = ReadSyncSettings(document);

    const ReminderReadContext context(now);
    std::vector<std::string> expired;
    // Room for every reminder at once: grown step by step, the table would be moved
    // into fresh memory again and again, and at a start fresh memory is what costs.
    loaded.Reminders.reserve(document.sectionCount());
    document.forEachSection([&](std::string_view name, const IniDocument::SectionReader& section) {
        if (!IsReminderSection(name)) return;
        if (IsExpired(section, now.date))
            expired.emplace_back(name);
        else
            loaded.Reminders.push_back(ReadReminder(section, std::string(name), context));
    });

    // An unreadable file gave an empty document: nothing expired in it.
    if (!expired.empty()) {
        EraseExpiredReminderSections(document, expired);
        loaded.PruneStatus = document.save(dataFile);
    }
    return loaded;
}

IoStatus PruneExpiredReminders(const std::filesystem::path& dataFile, ReminderTable& table,
                               std::chrono::year_month_day today) {
    std::vector<std::string> expired;
    IoStatus status = IniFile(dataFile).update([&](IniDocument& document) {
        document.forEachSection(
            [&](std::string_view name, const IniDocument::SectionReader& section) {
                if (IsReminderSection(name) && IsExpired(section, today))
                    expired.emplace_back(name);
            });
        EraseExpiredReminderSections(document, expired);
    });
    // As at the load, they leave the table even when the file keeps them.
    std::erase_if(table, [&](const Reminder& reminder) {
        return std::find(expired.begin(), expired.end(), reminder.Id) != expired.end();
    });
    return status;
}

std::optional<std::size_t> FindReminder(const ReminderTable& table, std::string_view reminderId) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].Id == reminderId) return i;
    return std::nullopt;
}

void RemoveReminder(ReminderTable& table, std::size_t k) {
    if (k < table.size()) table.erase(table.begin() + static_cast<std::ptrdiff_t>(k));
}

void AddToDeleteQueue(const ReminderTable& table, std::size_t index,
                      std::vector<std::string>& deleteQueue) {
    if (index < table.size()) deleteQueue.push_back(table[index].Id);
}

void ApplyDeleteQueue(ReminderTable& table, const std::vector<std::string>& deleteQueue) {
    for (const std::string& reminderId : deleteQueue)
        if (const auto index = FindReminder(table, reminderId)) RemoveReminder(table, *index);
}

IoStatus DeleteReminder(const std::filesystem::path& dataFile, ReminderTable& table,
                        std::string_view reminderId) {
    const auto index = FindReminder(table, reminderId);
    const std::string uid = index ? table[*index].Uid : std::string();
    IoStatus status = UpdateReminderSection(dataFile, reminderId, uid, [&](IniDocument& document) {
        DeleteReminderSections(document, {std::string(reminderId)});
    });
    // A section another writer erased (or made anew for another reminder) is as gone
    // as the user wants this one.
    if (!status && !status.sectionGone) return status;
    if (index) RemoveReminder(table, *index);
    return status;
}

IoStatus DeleteAllReminders(const std::filesystem::path& dataFile, ReminderTable& table,
                            const std::vector<std::string>& reminderIds) {
    if (!reminderIds.empty()) {
        std::unordered_map<std::string_view, std::string_view> uids;
        for (const Reminder& reminder : table) uids.emplace(reminder.Id, reminder.Uid);
        IoStatus status = IniFile(dataFile).update([&](IniDocument& document) {
            // Only the reminders listed: a section made anew under one of their names
            // by another writer stays.
            std::vector<std::string> listed;
            for (const std::string& reminderId : reminderIds) {
                const auto found = uids.find(reminderId);
                if (HoldsReminder(document, reminderId,
                                  found != uids.end() ? found->second : std::string_view()))
                    listed.push_back(reminderId);
            }
            DeleteReminderSections(document, listed);
        });
        if (!status) return status;
    }
    table.clear();
    return IoStatus::success();
}

RepeatFlags RepeatFlagsOf(const Reminder& reminder) {
    return {reminder.IsOnlyThisDay, reminder.IsEveryDay, reminder.IsEveryWeek, reminder.Weekdays};
}

std::optional<Recurrence> RecurrenceOf(const Reminder& reminder) {
    const auto start = ParseDate(reminder.StartDate);
    if (!start || !reminder.IsReadable) return std::nullopt;
    const RepeatFlags flags = RepeatFlagsOf(reminder);
    if (IsCalendarKind(reminder.Repeat)) return Recurrence{reminder.Repeat, *start};
    // A one-day reminder's day is its start date.
    if (flags.IsOnlyThisDay) return Recurrence{RepeatKind::Once, *start};
    if (flags.IsEveryWeek) return Recurrence{RepeatKind::Weekly, *start, flags.Weekdays};
    return Recurrence{RepeatKind::Daily, *start};
}

std::vector<CalendarReminder> CalendarRemindersOf(const ReminderTable& table) {
    std::vector<CalendarReminder> marked;
    marked.reserve(table.size());
    for (const Reminder& reminder : table) {
        const auto recurrence = RecurrenceOf(reminder);
        if (!recurrence) continue;
        std::optional<Date> lastDay;
        if (reminder.EndDateFlag && recurrence->Kind != RepeatKind::Once)
            lastDay = ParseDate(reminder.EndDate);
        marked.push_back({*recurrence, lastDay, reminder.Topic});
    }
    return marked;
}

std::string ReminderStartDate(const Reminder& reminder, std::chrono::year_month_day today) {
    if (IsCalendarKind(reminder.Repeat)) {
        if (const auto start = ParseDate(reminder.StartDate)) {
            // A day released already is over for the list: the next one is what comes.
            const Date from = reminder.ReleaseDate == FormatDate(today)
                                  ? Date{std::chrono::sys_days{today} + std::chrono::days{1}}
                                  : today;
            if (const auto next = NextOccurrence({reminder.Repeat, *start}, from))
                return FormatDate(*next);
        }
    }
    return reminder.StartDate;
}

std::string ReminderStartText(const Reminder& reminder, std::chrono::year_month_day today) {
    return ReminderStartDate(reminder, today) + " " + reminder.StartTime;
}

}  // namespace quillot
