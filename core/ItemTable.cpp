#include "core/ItemTable.h"

#include "core/AtomicFile.h"
#include "core/DateText.h"
#include "core/FileLock.h"
#include "core/ReminderKeys.h"

namespace quillot {
namespace {

// Whether the section can never fire again: the pruning pass, with its own
// defaults (a missing repeat flag counts as set, a missing date as long past).
// A date that cannot be read decides nothing: such a reminder stays in the file.
bool IsExpired(const IniDocument::SectionReader& section, std::chrono::year_month_day today) {
    const bool isOnlyThisDay = section.ReadBool("IsOnlyThisDay", true);
    const bool isEveryDay = section.ReadBool("IsEveryDay", true);
    const bool isEveryWeek = section.ReadBool("IsEveryWeek", true);
    const auto startDate = ParseDate(section.ReadString("StartDate", "1900-01-01"));
    const auto endDate = ParseDate(section.ReadString("EndDate", "1900-01-01"));
    const bool endDateFlag = section.ReadBool("EndDateFlag", true);

    if (isOnlyThisDay) {
        if (!startDate) return false;
        if (today > *startDate) return true;
    }
    if ((isEveryDay || isEveryWeek) && endDateFlag) {
        if (!endDate) return false;
        if (today > *endDate) return true;
    }
    return false;
}

}  // namespace

LoadedSettings LoadSettings(const std::filesystem::path& dataFile, LocalDateTime now,
                            std::string_view defaultMusicPath) {
    LoadedSettings loaded;
    // The pruning is a read-modify-write like any other.
    const DataFileLock lock(dataFile);
    if (lock.Held()) RemoveStaleTemporaries(dataFile);
    IniDocument document;
    loaded.ReadStatus = IniDocument::TryLoad(dataFile, document);
    loaded.Settings = ReadSysSet(document, defaultMusicPath);
    loaded.ScenePaths = ReadScenePaths(document);

    const ReminderReadContext context(now);
    std::vector<std::string> expired;
    // Room for every reminder at once: grown step by step, the table would be moved
    // into fresh memory again and again, and at a start fresh memory is what costs.
    loaded.Items.reserve(document.SectionCount());
    document.ForEachSection([&](std::string_view name, const IniDocument::SectionReader& section) {
        if (!IsItemSection(name)) return;
        if (IsExpired(section, now.date))
            expired.emplace_back(name);
        else
            loaded.Items.push_back(ReadReminder(section, std::string(name), context));
    });

    // An unreadable file gave an empty document: nothing expired in it.
    if (!expired.empty()) {
        for (const std::string& name : expired) document.EraseSection(name);
        loaded.PruneStatus = document.Save(dataFile);
    }
    return loaded;
}

std::optional<std::size_t> FindItem(const ItemTable& table, std::string_view itemId) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].ItemID == itemId) return i;
    return std::nullopt;
}

void RemoveItem(ItemTable& table, std::size_t k) {
    if (k < table.size()) table.erase(table.begin() + static_cast<std::ptrdiff_t>(k));
}

void AddDeleteItem(const ItemTable& table, std::size_t index,
                   std::vector<std::string>& deleteItems) {
    if (index < table.size()) deleteItems.push_back(table[index].ItemID);
}

void ApplyDeleteQueue(ItemTable& table, const std::vector<std::string>& deleteItems) {
    for (const std::string& itemId : deleteItems)
        if (const auto index = FindItem(table, itemId)) RemoveItem(table, *index);
}

IoStatus DeleteItem(const std::filesystem::path& dataFile, ItemTable& table,
                    std::string_view itemId) {
    IoStatus status = IniFile(dataFile).UpdateExisting(
        itemId, [&](IniDocument& document) { document.EraseSection(itemId); });
    // A section another writer erased is as gone as the user wants it.
    if (!status && !status.sectionGone) return status;
    if (const auto index = FindItem(table, itemId)) RemoveItem(table, *index);
    return status;
}

IoStatus DeleteAllItems(const std::filesystem::path& dataFile, ItemTable& table,
                        const std::vector<std::string>& itemIds) {
    if (!itemIds.empty()) {
        IoStatus status = IniFile(dataFile).Update([&](IniDocument& document) {
            for (const std::string& itemId : itemIds) document.EraseSection(itemId);
        });
        if (!status) return status;
    }
    table.clear();
    return IoStatus::Success();
}

RepeatFlags RepeatFlagsOf(const Reminder& item) {
    return {item.IsOnlyThisDay, item.IsEveryDay, item.IsEveryWeek, item.Weekdays};
}

std::optional<Recurrence> RecurrenceOf(const Reminder& item) {
    const auto start = ParseDate(item.StartDate);
    if (!start || !item.IsReadable) return std::nullopt;
    const RepeatFlags flags = RepeatFlagsOf(item);
    if (IsCalendarKind(item.Repeat)) return Recurrence{item.Repeat, *start};
    // The due check fires a one-day reminder every day while it stays in the table, but
    // the load drops it the day after: its day is the start date.
    if (flags.IsOnlyThisDay) return Recurrence{RepeatKind::Once, *start};
    if (flags.IsEveryWeek) return Recurrence{RepeatKind::Weekly, *start, flags.Weekdays};
    return Recurrence{RepeatKind::Daily, *start};
}

std::vector<CalendarReminder> CalendarRemindersOf(const ItemTable& table) {
    std::vector<CalendarReminder> reminders;
    reminders.reserve(table.size());
    for (const Reminder& item : table) {
        const auto recurrence = RecurrenceOf(item);
        if (!recurrence) continue;
        std::optional<Date> lastDay;
        if (item.EndDateFlag && recurrence->Kind != RepeatKind::Once)
            lastDay = ParseDate(item.EndDate);
        reminders.push_back({*recurrence, lastDay, item.Topic});
    }
    return reminders;
}

std::string ReminderStartDate(const Reminder& item, std::chrono::year_month_day today) {
    if (IsCalendarKind(item.Repeat)) {
        if (const auto start = ParseDate(item.StartDate)) {
            // A day released already is over for the list: the next one is what comes.
            const Date from = item.ReleaseDate == FormatDate(today)
                                  ? Date{std::chrono::sys_days{today} + std::chrono::days{1}}
                                  : today;
            if (const auto next = NextOccurrence({item.Repeat, *start}, from))
                return FormatDate(*next);
        }
    }
    return item.StartDate;
}

std::string ItemStartText(const Reminder& item, std::chrono::year_month_day today) {
    return ReminderStartDate(item, today) + " " + item.StartTime;
}

}  // namespace quillot
