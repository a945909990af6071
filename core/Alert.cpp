#include "core/Alert.h"

#include "core/DateText.h"
#include "core/ReminderKeys.h"
#include "core/Text.h"

namespace quillot {

AlertDecision DecideAlert(bool releaseChecked, bool releaseKindVisible, int releaseKindIndex) {
    if (!releaseChecked) return AlertDecision::Snooze;
    if (releaseKindVisible && releaseKindIndex == 0) return AlertDecision::ReleaseToday;
    return AlertDecision::ReleaseForever;
}

int SnoozeMinutesFromText(std::string_view text) {
    return ParseDecimal<int>(TrimBlanks(text)).value_or(0);
}

std::chrono::year_month_day ShownOccurrenceDay(const Reminder& item, const LocalDateTime& now) {
    const auto startTime = ParseTime(item.StartTime);
    const bool snoozed = startTime && *startTime != item.LastTime;
    if (!snoozed || !item.SnoozeDate) return now.date;
    const TimeOfDay snoozeEnd = item.LastTime + std::chrono::minutes(item.LastInterval);
    // The same test as the due rule's: there the snooze's own moment decides.
    if (snoozeEnd >= std::chrono::hours(24) || now.date == *item.SnoozeDate)
        return item.SnoozedOccurrence.value_or(*item.SnoozeDate);
    return now.date;
}

IoStatus ApplyAlertDecision(const std::filesystem::path& dataFile, ItemTable& table,
                            std::string_view itemId, AlertDecision decision, int snoozeMinutes,
                            const LocalDateTime& now, std::vector<std::string>& deleteItems) {
    const auto index = FindItem(table, itemId);
    if (!index) return IoStatus::Success();
    Reminder& item = table[*index];
    const IniFile file(dataFile);

    switch (decision) {
        case AlertDecision::Snooze: {
            const std::chrono::year_month_day occurrence = ShownOccurrenceDay(item, now);
            // The file keeps the minute and the days; memory the exact moment.
            item.LastInterval = snoozeMinutes;
            item.LastTime = now.time;
            item.SnoozeDate = now.date;
            item.SnoozedOccurrence = occurrence;
            return file.UpdateExisting(itemId, [&](IniDocument& document) {
                document.WriteString(itemId, kLastTimeKey, FormatTime(now.time));
                document.WriteString(itemId, kSnoozeDateKey, FormatDate(now.date));
                document.WriteString(itemId, kSnoozedOccurrenceKey, FormatDate(occurrence));
            });
        }
        case AlertDecision::ReleaseToday: {
            // After midnight the alert shown may be yesterday's, put off: that day is
            // released, and today's own alert still comes.
            const std::string released = FormatDate(ShownOccurrenceDay(item, now));
            const TimeOfDay startTime = ParseTime(item.StartTime).value_or(item.LastTime);
            item.ReleaseDate = released;
            item.LastTime = startTime;
            item.SnoozeDate.reset();
            item.SnoozedOccurrence.reset();
            return file.UpdateExisting(itemId, [&](IniDocument& document) {
                document.WriteString(itemId, kReleaseDateKey, released);
                document.WriteString(itemId, kLastTimeKey, FormatTime(startTime));
                document.DeleteKey(itemId, kSnoozeDateKey);
                document.DeleteKey(itemId, kSnoozedOccurrenceKey);
            });
        }
        case AlertDecision::ReleaseForever:
            AddDeleteItem(table, *index, deleteItems);
            return file.UpdateExisting(
                itemId, [&](IniDocument& document) { document.EraseSection(itemId); });
    }
    return IoStatus::Success();
}

}  // namespace quillot
