#include "core/ReminderEditor.h"

#include <algorithm>
#include <cstdint>

#include "core/CalendarSync.h"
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

ReminderInput EditorInputFor(const Reminder& reminder, std::chrono::year_month_day fallbackDate) {
    ReminderInput input;
    input.Topic = reminder.Topic;
    input.Content = reminder.Content;
    input.StartDate = ParseDate(reminder.StartDate).value_or(fallbackDate);
    input.StartTimeText = reminder.StartTime;
    input.EndDateFlag = reminder.EndDateFlag;
    input.EndDate = ParseDate(reminder.EndDate).value_or(fallbackDate);
    input.IsUseAlarmSound = reminder.IsUseAlarmSound;
    input.Interval = reminder.Interval;
    // A calendar kind stands alone: the old flags written beside it are its stored form,
    // not a choice of the user.
    const bool calendarKind = IsCalendarKind(reminder.Repeat);
    input.IsOnlyThisDay = !calendarKind && reminder.IsOnlyThisDay;
    input.IsEveryDay = !calendarKind && reminder.IsEveryDay;
    input.IsEveryWeek = !calendarKind && reminder.IsEveryWeek;
    input.IsEveryMonth = reminder.Repeat == RepeatKind::Monthly;
    input.IsEveryYear = reminder.Repeat == RepeatKind::Yearly;
    input.IsEveryLunarYear = reminder.Repeat == RepeatKind::LunarYearly;
    input.Weekdays = reminder.Weekdays;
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
    Reminder reminder;
    reminder.Topic = SavedTopic(input.Topic);
    reminder.Content = TrimBlanks(input.Content);
    reminder.StartDate = FormatDate(input.StartDate);
    reminder.StartTime = input.StartTimeText;
    reminder.LastTime = ParseTime(input.StartTimeText).value_or(TimeOfDay(0));
    reminder.EndDate = FormatDate(input.EndDate);
    reminder.EndDateFlag = input.EndDateFlag;
    reminder.IsUseAlarmSound = input.IsUseAlarmSound;
    reminder.Interval = input.Interval;
    reminder.LastInterval = input.Interval;
    reminder.IsOnlyThisDay = input.IsOnlyThisDay;
    reminder.IsEveryDay = input.IsEveryDay;
    reminder.IsEveryWeek = input.IsEveryWeek;
    reminder.Weekdays = input.Weekdays;
    reminder.Repeat = ChosenRepeatKind(input);
    if (IsCalendarKind(reminder.Repeat)) {
        // In memory as the file keeps it, so that a reload changes nothing.
        const RepeatFlags flags = RepeatFlagsFor(reminder.Repeat, {});
        reminder.IsOnlyThisDay = flags.IsOnlyThisDay;
        reminder.IsEveryDay = flags.IsEveryDay;
        reminder.IsEveryWeek = flags.IsEveryWeek;
        reminder.Weekdays = flags.Weekdays;
    }
    reminder.IsReadable = true;
    return reminder;
}

// Puts the saved reminder into the table: over the entry named `replaces` when it is
// still there, at the end otherwise.
void StoreInTable(ReminderTable& table, Reminder reminder, std::string_view replaces,
                  SaveReminderResult& result) {
    if (const auto index = FindReminder(table, replaces)) {
        table[*index] = std::move(reminder);
    } else {
        table.push_back(std::move(reminder));
        result.Added = true;
    }
}

}  // namespace

SaveReminderResult SaveReminder(const std::filesystem::path& dataFile, ReminderTable& table,
                                const ReminderInput& input, std::string_view reminderId,
                                std::optional<std::string> syncVersionSeen) {
    Reminder reminder = ReminderFromInput(input);
    SaveReminderResult result;
    if (reminderId.empty()) {
        // The new Id is made from the file's sections within the same locked
        // parse that writes it, so the number and the write cannot disagree; past
        // every name still listed, too, in case a program that keeps no record of
        // the names it gave erased the section of the last.
        std::int64_t listed = 0;
        for (const Reminder& entry : table) listed = std::max(listed, ReminderNumber(entry.Id));
        reminder.Uid = NewReminderUid();
        result.Status = IniFile(dataFile).update([&](IniDocument& document) {
            reminder.Id = NewReminderId(document, listed);
            WriteReminderSection(document, reminder);
        });
    } else {
        // A changed reminder whose section is gone (released for ever meanwhile, or
        // made anew for another reminder) is not made up again from the editor's
        // keys: the user decides.
        reminder.Id = std::string(reminderId);
        const auto index = FindReminder(table, reminderId);
        const std::string uid = index ? table[*index].Uid : std::string();
        result.Status =
            UpdateReminderSection(dataFile, reminderId, uid, [&](IniDocument& document) {
                if (syncVersionSeen &&
                    document.readString(reminderId, kSyncETagKey, "") != *syncVersionSeen) {
                    // Both sides changed it: the server's version stays the reminder.
                    std::int64_t listed = 0;
                    for (const Reminder& entry : table)
                        listed = std::max(listed, ReminderNumber(entry.Id));
                    reminder.Id = NewReminderId(document, listed);
                    reminder.Uid = NewReminderUid();
                    reminder.Topic += kConflictCopySuffix;
                    result.SavedAsCopy = true;
                } else {
                    reminder.Uid = GiveReminderUid(document, reminderId);
                }
                WriteReminderSection(document, reminder);
            });
    }
    result.ReminderId = reminder.Id;
    if (!result.Status) return result;
    StoreInTable(table, std::move(reminder), result.ReminderId, result);
    return result;
}

std::string SyncVersionOf(const std::filesystem::path& dataFile, std::string_view reminderId) {
    return IniFile(dataFile).readString(reminderId, kSyncETagKey, "");
}

SaveReminderResult AddReminderAgain(const std::filesystem::path& dataFile, ReminderTable& table,
                                    const ReminderInput& input, std::string_view oldReminderId) {
    const auto old = FindReminder(table, oldReminderId);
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
