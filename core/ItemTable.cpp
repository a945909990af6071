#include "core/ItemTable.h"

#include <array>
#include <future>
#include <iterator>
#include <system_error>
#include <thread>

#include "core/AtomicFile.h"
#include "core/DateText.h"
#include "core/FileLock.h"
#include "core/LargeMemory.h"

namespace quillot {
namespace {

// From this many sections on, the second half of the file is read on a thread of its
// own. Below it one pass is as quick at a start: there the reading runs beside Qt's own
// start-up, which keeps the second core busy anyway.
constexpr std::size_t kSectionsWorthASecondThread = 20000;

// The keys of a reminder's section, all read in one pass over it.
namespace key {
enum : std::size_t {
    Topic,
    Content,
    ContentEscaped,
    StartDate,
    StartTime,
    LastTime,
    EndDate,
    EndDateFlag,
    ReleaseDate,
    IsUseAlarmSound,
    Interval,
    IsOnlyThisDay,
    IsEveryDay,
    IsEveryWeek,
    IsMonday,
    IsTuesday,
    IsWednesday,
    IsThursday,
    IsFriday,
    IsSaturday,
    IsSunday,
    RepeatKind,
    SnoozeDate,
    SnoozedOccurrence,
    Count
};
}  // namespace key

const IniDocument::KeyList& ItemKeys() {
    static constexpr auto kNames = [] {
        std::array<std::string_view, key::Count> names{};
        names[key::Topic] = "Topic";
        names[key::Content] = "Content";
        names[key::ContentEscaped] = kContentEscapedKey;
        names[key::StartDate] = "StartDate";
        names[key::StartTime] = "StartTime";
        names[key::LastTime] = "LastTime";
        names[key::EndDate] = "EndDate";
        names[key::EndDateFlag] = "EndDateFlag";
        names[key::ReleaseDate] = "ReleaseDate";
        names[key::IsUseAlarmSound] = "IsUseAlarmSound";
        names[key::Interval] = "Interval";
        names[key::IsOnlyThisDay] = "IsOnlyThisDay";
        names[key::IsEveryDay] = "IsEveryDay";
        names[key::IsEveryWeek] = "IsEveryWeek";
        names[key::IsMonday] = "IsMonday";
        names[key::IsTuesday] = "IsTuesday";
        names[key::IsWednesday] = "IsWednesday";
        names[key::IsThursday] = "IsThursday";
        names[key::IsFriday] = "IsFriday";
        names[key::IsSaturday] = "IsSaturday";
        names[key::IsSunday] = "IsSunday";
        names[key::RepeatKind] = kRepeatKindKey;
        names[key::SnoozeDate] = kSnoozeDateKey;
        names[key::SnoozedOccurrence] = kSnoozedOccurrenceKey;
        return names;
    }();
    static const IniDocument::KeyList keys(kNames);
    return keys;
}

using ItemValues = IniDocument::KeyValues;

// Whether the section can never fire again: the pruning pass, with its own
// defaults (a missing repeat flag counts as set, a missing date as long past).
// A date that cannot be read decides nothing: such a reminder stays in the file.
bool IsExpired(const ItemValues& section, std::chrono::year_month_day today) {
    const bool isOnlyThisDay = section.ReadBool(key::IsOnlyThisDay, true);
    const bool isEveryDay = section.ReadBool(key::IsEveryDay, true);
    const bool isEveryWeek = section.ReadBool(key::IsEveryWeek, true);
    const auto startDate = ParseDate(section.ReadString(key::StartDate, "1900-01-01"));
    const auto endDate = ParseDate(section.ReadString(key::EndDate, "1900-01-01"));
    const bool endDateFlag = section.ReadBool(key::EndDateFlag, true);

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
Reminder ReadItem(const ItemValues& section, std::string itemId, std::chrono::year_month_day now,
                  const std::string& today, const std::string& nowText) {
    Reminder item;
    item.ItemID = std::move(itemId);
    item.Topic = section.ReadString(key::Topic, "No topic");
    item.Content = section.ReadString(key::Content, "No content");
    if (section.ReadBool(key::ContentEscaped, false))
        item.Content = DecodeDescription(item.Content);
    item.StartDate = section.ReadString(key::StartDate, "1900-01-01");
    item.StartTime = section.ReadString(key::StartTime, nowText);
    const auto lastTime = ParseTime(section.ReadString(key::LastTime, nowText));
    item.LastTime = lastTime.value_or(TimeOfDay(0));
    item.EndDate = section.ReadString(key::EndDate, today);
    item.EndDateFlag = section.ReadBool(key::EndDateFlag, false);
    item.ReleaseDate = section.ReadString(key::ReleaseDate, "");
    item.IsUseAlarmSound = section.ReadBool(key::IsUseAlarmSound, false);
    item.Interval = section.ReadInteger(key::Interval, 5);
    item.LastInterval = item.Interval;
    item.IsOnlyThisDay = section.ReadBool(key::IsOnlyThisDay, true);
    item.IsEveryDay = section.ReadBool(key::IsEveryDay, false);
    item.IsEveryWeek = section.ReadBool(key::IsEveryWeek, false);
    item.IsMonday = section.ReadBool(key::IsMonday, false);
    item.IsTuesday = section.ReadBool(key::IsTuesday, false);
    item.IsWednesday = section.ReadBool(key::IsWednesday, false);
    item.IsThursday = section.ReadBool(key::IsThursday, false);
    item.IsFriday = section.ReadBool(key::IsFriday, false);
    item.IsSaturday = section.ReadBool(key::IsSaturday, false);
    item.IsSunday = section.ReadBool(key::IsSunday, false);
    item.Repeat = ReadRepeatKind(RepeatFlagsOf(item), section.ReadString(key::RepeatKind, ""));
    item.IsReadable = ParseDate(item.StartDate) && ParseTime(item.StartTime) && lastTime &&
                      ParseDate(item.EndDate);
    // The day of a pending snooze, when it is today's or yesterday's: a snooze that
    // ran past midnight carries into today; an older one is over.
    const auto startTime = ParseTime(item.StartTime);
    const auto snoozeDate = ParseDate(section.ReadString(key::SnoozeDate, ""));
    if (startTime && *startTime != item.LastTime && snoozeDate &&
        std::chrono::sys_days(*snoozeDate) + std::chrono::days(1) >= std::chrono::sys_days(now) &&
        *snoozeDate <= now) {
        item.SnoozeDate = snoozeDate;
        item.SnoozedOccurrence =
            ParseDate(section.ReadString(key::SnoozedOccurrence, "")).value_or(*snoozeDate);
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
    const auto readPart = [&](std::size_t part, std::size_t parts, ItemTable& items,
                              std::vector<std::string>& expired) {
        document.ForEachSection(
            [&](std::string_view name, const IniDocument::SectionReader& section) {
                if (!IsItemSection(name)) return;
                const ItemValues values = section.ReadKeys(ItemKeys());
                if (IsExpired(values, now.date))
                    expired.emplace_back(name);
                else
                    items.push_back(ReadItem(values, std::string(name), now.date, today, nowText));
            },
            part, parts);
    };
    std::vector<std::string> expired;
    const std::size_t sectionCount = document.SectionCount();
    loaded.Items.reserve(sectionCount);
    // A large file's second half is read on a second core meanwhile: a start waits for
    // the whole table before it shows the list.
    struct SecondHalf {
        ItemTable Items;
        std::vector<std::string> Expired;
    };
    std::future<SecondHalf> secondHalf;
    if (sectionCount >= kSectionsWorthASecondThread && std::thread::hardware_concurrency() > 1) {
        try {
            secondHalf = std::async(std::launch::async, [&] {
                SecondHalf half;
                half.Items.reserve(sectionCount / 2 + 1);
                readPart(1, 2, half.Items, half.Expired);
                return half;
            });
        } catch (const std::system_error&) {
            // No thread to be had: one pass reads the whole file.
        }
    }
    if (secondHalf.valid()) {
        readPart(0, 2, loaded.Items, expired);
        SecondHalf half = secondHalf.get();
        loaded.Items.insert(loaded.Items.end(), std::make_move_iterator(half.Items.begin()),
                            std::make_move_iterator(half.Items.end()));
        expired.insert(expired.end(), std::make_move_iterator(half.Expired.begin()),
                       std::make_move_iterator(half.Expired.end()));
    } else {
        readPart(0, 1, loaded.Items, expired);
    }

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
