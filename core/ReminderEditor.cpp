#include "core/ReminderEditor.h"

#include "core/DataFile.h"
#include "core/DateText.h"
#include "core/Text.h"

namespace quillot {

std::string SavedTopic(std::string_view topic) {
    std::string saved(TrimBlanks(topic));
    std::string oneLine;
    oneLine.reserve(saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const char c = saved[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < saved.size() && saved[i + 1] == '\n') ++i;
            oneLine += ' ';
        } else {
            oneLine += c;
        }
    }
    return oneLine;
}

std::optional<std::string> CheckReminderInput(const ReminderInput& input,
                                              std::chrono::year_month_day today) {
    if (!ParseTime(TrimBlanks(input.StartTimeText))) return "开始时间输入错误!";
    const std::string topic = SavedTopic(input.Topic);
    if (topic.empty()) return "请输入主题!";
    if (Utf16Length(topic) > 100) return "主题不能超过50个汉字长度!";
    if (input.StartDate < today) return "提醒截止日期不能小于当期系统日期!";
    // Past the lunar tables such a reminder could never fire.
    if (input.IsEveryLunarYear && LunarDateText(input.StartDate).empty())
        return "农历提醒的开始日期必须在1901年至2100年之间!";
    if (input.EndDateFlag && input.EndDate < input.StartDate)
        return "提醒截止日期必须大于开始日期!";
    return std::nullopt;
}

ReminderInput EditorInputFor(const Reminder& item, std::chrono::year_month_day fallbackDate) {
    ReminderInput input;
    input.Topic = item.Topic;
    input.Content = item.Content;
    input.StartDate = ParseDate(item.StartDate).value_or(fallbackDate);
    input.StartTimeText = item.StartTime;
    input.EndDateFlag = item.EndDateFlag;
    input.EndDate = ParseDate(item.EndDate).value_or(fallbackDate);
    input.IsUseAlarmSound = item.IsUseAlarmSound;
    input.Interval = item.Interval;
    // A calendar kind stands alone: the old flags written beside it are its stored form,
    // not a choice of the user.
    const bool calendarKind = IsCalendarKind(item.Repeat);
    input.IsOnlyThisDay = !calendarKind && item.IsOnlyThisDay;
    input.IsEveryDay = !calendarKind && item.IsEveryDay;
    input.IsEveryWeek = !calendarKind && item.IsEveryWeek;
    input.IsEveryMonth = item.Repeat == RepeatKind::Monthly;
    input.IsEveryYear = item.Repeat == RepeatKind::Yearly;
    input.IsEveryLunarYear = item.Repeat == RepeatKind::LunarYearly;
    input.Weekdays = item.Weekdays;
    return input;
}

void NormalizeRepeatKind(ReminderInput& input) {
    if (!input.IsOnlyThisDay && !input.IsEveryDay && !input.IsEveryWeek && !input.IsEveryMonth &&
        !input.IsEveryYear && !input.IsEveryLunarYear)
        input.IsOnlyThisDay = true;
}

RepeatKind ChosenRepeatKind(const ReminderInput& input) {
    if (input.IsOnlyThisDay) return RepeatKind::Once;
    if (input.IsEveryDay) return RepeatKind::Daily;
    if (input.IsEveryWeek) return RepeatKind::Weekly;
    if (input.IsEveryMonth) return RepeatKind::Monthly;
    if (input.IsEveryYear) return RepeatKind::Yearly;
    if (input.IsEveryLunarYear) return RepeatKind::LunarYearly;
    return RepeatKind::Once;
}

std::string EditorLunarDateText(const ReminderInput& input) {
    return input.IsEveryLunarYear ? LunarDateText(input.StartDate) : std::string();
}

namespace {

Reminder ReminderFromInput(const ReminderInput& input) {
    Reminder item;
    item.Topic = SavedTopic(input.Topic);
    item.Content = TrimBlanks(input.Content);
    item.StartDate = FormatDate(input.StartDate);
    item.StartTime = input.StartTimeText;
    item.LastTime = ParseTime(input.StartTimeText).value_or(TimeOfDay(0));
    item.EndDate = FormatDate(input.EndDate);
    item.EndDateFlag = input.EndDateFlag;
    item.IsUseAlarmSound = input.IsUseAlarmSound;
    item.Interval = input.Interval;
    item.LastInterval = input.Interval;
    item.IsOnlyThisDay = input.IsOnlyThisDay;
    item.IsEveryDay = input.IsEveryDay;
    item.IsEveryWeek = input.IsEveryWeek;
    item.Weekdays = input.Weekdays;
    item.Repeat = ChosenRepeatKind(input);
    if (IsCalendarKind(item.Repeat)) {
        // In memory as the file keeps it, so that a reload changes nothing.
        const RepeatFlags flags = RepeatFlagsFor(item.Repeat, {});
        item.IsOnlyThisDay = flags.IsOnlyThisDay;
        item.IsEveryDay = flags.IsEveryDay;
        item.IsEveryWeek = flags.IsEveryWeek;
        item.Weekdays = flags.Weekdays;
    }
    item.IsReadable = true;
    return item;
}

// Puts the saved reminder into the table: over the entry named `replaces` when it is
// still there, at the end otherwise.
void StoreInTable(ItemTable& table, Reminder item, std::string_view replaces,
                  SaveReminderResult& result) {
    if (const auto index = FindItem(table, replaces)) {
        table[*index] = std::move(item);
    } else {
        table.push_back(std::move(item));
        result.Added = true;
    }
}

}  // namespace

SaveReminderResult SaveReminder(const std::filesystem::path& dataFile, ItemTable& table,
                                const ReminderInput& input, std::string_view itemId) {
    Reminder item = ReminderFromInput(input);
    SaveReminderResult result;
    const IniFile file(dataFile);
    if (itemId.empty()) {
        // The new ItemID is made from the file's sections within the same locked
        // parse that writes it, so the number and the write cannot disagree.
        result.Status = file.Update([&](IniDocument& document) {
            item.ItemID = NewItemId(document);
            WriteItemSection(document, item);
        });
    } else {
        // A changed reminder whose section is gone (released for ever meanwhile) is
        // not made up again from the editor's keys: the user decides.
        item.ItemID = std::string(itemId);
        result.Status = file.UpdateExisting(
            itemId, [&](IniDocument& document) { WriteItemSection(document, item); });
    }
    result.ItemId = item.ItemID;
    if (!result.Status) return result;
    StoreInTable(table, std::move(item), result.ItemId, result);
    return result;
}

SaveReminderResult AddReminderAgain(const std::filesystem::path& dataFile, ItemTable& table,
                                    const ReminderInput& input, std::string_view oldItemId) {
    // Found before the save: the new ItemID may be the old one, free again.
    const auto old = FindItem(table, oldItemId);
    SaveReminderResult result = SaveReminder(dataFile, table, input, "");
    if (!result.Status) return result;
    // The new entry takes the old one's place when the table still lists it.
    if (old && result.Added) {
        table[*old] = std::move(table.back());
        table.pop_back();
        result.Added = false;
    }
    return result;
}

}  // namespace quillot
