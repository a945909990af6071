#include "core/ItemTable.h"

#include "core/AtomicFile.h"
#include "core/DateText.h"
#include "core/FileLock.h"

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

// The field pass, with the defaults of a kept section: today as "YYYY-MM-DD" and the
// load's time as "hh:mm".
Reminder ReadItem(const IniDocument::SectionReader& section, std::string itemId,
                  std::chrono::year_month_day now, const std::string& today,
                  const std::string& nowText) {
    Reminder item;
    item.ItemID = std::move(itemId);
    item.Topic = section.ReadString("Topic", "No topic");
    item.Content = section.ReadString("Content", "No content");
    if (section.ReadBool(kContentEscapedKey, false)) item.Content = DecodeDescription(item.Content);
    item.StartDate = section.ReadString("StartDate", "1900-01-01");
    item.StartTime = section.ReadString("StartTime", nowText);
    const auto lastTime = ParseTime(section.ReadString("LastTime", nowText));
    item.LastTime = lastTime.value_or(TimeOfDay(0));
    item.EndDate = section.ReadString("EndDate", today);
    item.EndDateFlag = section.ReadBool("EndDateFlag", false);
    item.ReleaseDate = section.ReadString("ReleaseDate", "");
    item.IsUseAlarmSound = section.ReadBool("IsUseAlarmSound", false);
    item.Interval = section.ReadInteger("Interval", 5);
    item.LastInterval = item.Interval;
    item.IsOnlyThisDay = section.ReadBool("IsOnlyThisDay", true);
    item.IsEveryDay = section.ReadBool("IsEveryDay", false);
    item.IsEveryWeek = section.ReadBool("IsEveryWeek", false);
    item.IsMonday = section.ReadBool("IsMonday", false);
    item.IsTuesday = section.ReadBool("IsTuesday", false);
    item.IsWednesday = section.ReadBool("IsWednesday", false);
    item.IsThursday = section.ReadBool("IsThursday", false);
    item.IsFriday = section.ReadBool("IsFriday", false);
    item.IsSaturday = section.ReadBool("IsSaturday", false);
    item.IsSunday = section.ReadBool("IsSunday", false);
    item.Repeat = ReadRepeatKind(RepeatFlagsOf(item), section.ReadString(kRepeatKindKey, ""));
    item.IsReadable = ParseDate(item.StartDate) && ParseTime(item.StartTime) && lastTime &&
                      ParseDate(item.EndDate);
    // The day of a pending snooze, when it is today's or yesterday's: a snooze that
    // ran past midnight carries into today; an older one is over.
    const auto startTime = ParseTime(item.StartTime);
    const auto snoozeDate = ParseDate(section.ReadString(kSnoozeDateKey, ""));
    if (startTime && *startTime != item.LastTime && snoozeDate &&
        std::chrono::sys_days(*snoozeDate) + std::chrono::days(1) >= std::chrono::sys_days(now) &&
        *snoozeDate <= now) {
        item.SnoozeDate = snoozeDate;
        item.SnoozedOccurrence =
            ParseDate(section.ReadString(kSnoozedOccurrenceKey, "")).value_or(*snoozeDate);
    }
    return item;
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

    // Each section is found once and read while its lines are in the cache.
    const std::string today = FormatDate(now.date);
    const std::string nowText = FormatTime(now.time);
    std::vector<std::string> expired;
    loaded.Items.reserve(document.SectionCount());
    document.ForEachSection([&](std::string_view name, const IniDocument::SectionReader& section) {
        if (!IsItemSection(name)) return;
        if (IsExpired(section, now.date))
            expired.emplace_back(name);
        else
            loaded.Items.push_back(ReadItem(section, std::string(name), now.date, today, nowText));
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
    const bool weekdays[] = {item.IsMonday, item.IsTuesday,  item.IsWednesday, item.IsThursday,
                             item.IsFriday, item.IsSaturday, item.IsSunday};
    RepeatFlags flags{item.IsOnlyThisDay, item.IsEveryDay, item.IsEveryWeek, 0};
    for (std::size_t i = 0; i < std::size(weekdays); ++i)
        if (weekdays[i]) flags.Weekdays |= static_cast<WeekdaySet>(1u << i);
    return flags;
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

std::string ItemStartText(const Reminder& item, std::chrono::year_month_day today) {
    if (IsCalendarKind(item.Repeat)) {
        if (const auto start = ParseDate(item.StartDate)) {
            // A day released already is over for the list: the next one is what comes.
            const Date from = item.ReleaseDate == FormatDate(today)
                                  ? Date{std::chrono::sys_days{today} + std::chrono::days{1}}
                                  : today;
            if (const auto next = NextOccurrence({item.Repeat, *start}, from))
                return FormatDate(*next) + " " + item.StartTime;
        }
    }
    return item.StartDate + " " + item.StartTime;
}

}  // namespace quillot
