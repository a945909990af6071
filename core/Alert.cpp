#include "core/Alert.h"

#include "core/DateText.h"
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

IoStatus ApplyAlertDecision(const std::filesystem::path& dataFile, ItemTable& table,
                            std::size_t opIndex, std::string_view itemId, AlertDecision decision,
                            int snoozeMinutes, const LocalDateTime& now,
                            std::vector<std::string>& deleteItems) {
    if (opIndex >= table.size()) return IoStatus::Failure("reminder no longer in the table");
    Reminder& item = table[opIndex];
    const IniFile file(dataFile);

    switch (decision) {
        case AlertDecision::Snooze: {
            // The file keeps the minute; memory keeps the exact moment and its day.
            IoStatus status = file.WriteString(item.ItemID, "LastTime", FormatTime(now.time));
            if (!status) return status;
            item.LastInterval = snoozeMinutes;
            item.LastTime = now.time;
            item.SnoozeDate = now.date;
            return status;
        }
        case AlertDecision::ReleaseToday: {
            const std::string today = FormatDate(now.date);
            const TimeOfDay startTime = ParseTime(item.StartTime).value_or(item.LastTime);
            IoStatus status = file.Update([&](IniDocument& document) {
                document.WriteString(itemId, "ReleaseDate", today);
                document.WriteString(item.ItemID, "LastTime", FormatTime(startTime));
            });
            if (!status) return status;
            item.ReleaseDate = today;
            item.LastTime = startTime;
            item.SnoozeDate.reset();
            return status;
        }
        case AlertDecision::ReleaseForever: {
            IoStatus status = file.EraseSection(itemId);
            if (!status) return status;
            AddDeleteItem(table, opIndex, deleteItems);
            return status;
        }
    }
    return IoStatus::Success();
}

}  // namespace quillot
