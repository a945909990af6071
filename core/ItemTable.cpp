#include "core/ItemTable.h"

#include "core/DateText.h"

namespace quillot {
namespace {

// Whether the section can never fire again: the pruning pass, with its own
// defaults (a missing repeat flag counts as set, a missing date as long past).
// A date that cannot be read decides nothing: such a reminder stays in the file.
bool IsExpired(const IniDocument& document, std::string_view section,
               std::chrono::year_month_day today) {
    const bool isOnlyThisDay = document.ReadBool(section, "IsOnlyThisDay", true);
    const bool isEveryDay = document.ReadBool(section, "IsEveryDay", true);
    const bool isEveryWeek = document.ReadBool(section, "IsEveryWeek", true);
    const auto startDate = ParseDate(document.ReadString(section, "StartDate", "1900-01-01"));
    const auto endDate = ParseDate(document.ReadString(section, "EndDate", "1900-01-01"));
    const bool endDateFlag = document.ReadBool(section, "EndDateFlag", true);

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

// The field pass, with the defaults of a kept section.
TItemType ReadItem(const IniDocument& document, const std::string& section,
                   const LocalDateTime& now) {
    const std::string today = FormatDate(now.date);
    const std::string nowText = FormatTime(now.time);
    TItemType item;
    item.ItemID = section;
    item.Topic = document.ReadString(section, "Topic", "No topic");
    item.Content = DecodeDescription(document.ReadString(section, "Content", "No content"));
    item.StartDate = document.ReadString(section, "StartDate", "1900-01-01");
    item.StartTime = document.ReadString(section, "StartTime", nowText);
    const auto lastTime = ParseTime(document.ReadString(section, "LastTime", nowText));
    item.LastTime = lastTime.value_or(TimeOfDay(0));
    item.EndDate = document.ReadString(section, "EndDate", today);
    item.EndDateFlag = document.ReadBool(section, "EndDateFlag", false);
    item.ReleaseDate = document.ReadString(section, "ReleaseDate", "");
    item.IsUseAlarmSound = document.ReadBool(section, "IsUseAlarmSound", false);
    item.Interval = document.ReadInteger(section, "Interval", 5);
    item.LastInterval = item.Interval;
    item.IsOnlyThisDay = document.ReadBool(section, "IsOnlyThisDay", true);
    item.IsEveryDay = document.ReadBool(section, "IsEveryDay", false);
    item.IsEveryWeek = document.ReadBool(section, "IsEveryWeek", false);
    item.IsMonday = document.ReadBool(section, "IsMonday", false);
    item.IsTuesday = document.ReadBool(section, "IsTuesday", false);
    item.IsWednesday = document.ReadBool(section, "IsWednesday", false);
    item.IsThursday = document.ReadBool(section, "IsThursday", false);
    item.IsFriday = document.ReadBool(section, "IsFriday", false);
    item.IsSaturday = document.ReadBool(section, "IsSaturday", false);
    item.IsSunday = document.ReadBool(section, "IsSunday", false);
    item.IsReadable = ParseDate(item.StartDate) && ParseTime(item.StartTime) && lastTime &&
                      ParseDate(item.EndDate);
    return item;
}

}  // namespace

LoadedSettings LoadSettings(const std::filesystem::path& dataFile, LocalDateTime now,
                            std::string_view defaultMusicPath) {
    IniDocument document = IniDocument::Load(dataFile);
    LoadedSettings loaded;
    loaded.Settings = ReadSysSet(document, defaultMusicPath);
    loaded.ScenePaths = ReadScenePaths(document);

    std::vector<std::string> kept;
    std::vector<std::string> expired;
    for (std::string& name : document.SectionNames()) {
        if (!IsItemSection(name)) continue;
        if (IsExpired(document, name, now.date))
            expired.push_back(std::move(name));
        else
            kept.push_back(std::move(name));
    }

    loaded.Items.reserve(kept.size());
    for (const std::string& name : kept) loaded.Items.push_back(ReadItem(document, name, now));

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
    IoStatus status =
        IniFile(dataFile).Update([&](IniDocument& document) { document.EraseSection(itemId); });
    if (!status) return status;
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

std::string ItemStartText(const TItemType& item) {
    return item.StartDate + " " + item.StartTime;
}

}  // namespace quillot
