/*
 * Turns the state of the alert window into a decision and records it in memory and in the data
 * file. The decision changes the reminder in the table first, or queues it for deletion, and then
 * goes through UpdateReminderSection, whose status is returned to the caller. Snoozing and
 * releasing for today both depend on the day the alert belongs to, which after midnight may be
 * yesterday, so that day is worked out before the snooze fields it is read from are changed.
 */
#include "core/Alert.h"

#include "core/DataFile.h"
#include "core/DateText.h"
#include "core/ReminderKeys.h"
#include "core/Text.h"

namespace quillot {

// The box is tested first, so the kind is ignored while it is clear. With a visible kind box, any
// index other than 0 releases for ever.
AlertDecision DecideAlert(bool releaseChecked, bool releaseKindVisible, int releaseKindIndex) {
    if (!releaseChecked) return AlertDecision::Snooze;
    if (releaseKindVisible && releaseKindIndex == 0) return AlertDecision::ReleaseToday;
    return AlertDecision::ReleaseForever;
}

int SnoozeMinutesFromText(std::string_view text) {
    return ParseDecimal<int>(TrimBlanks(text)).value_or(0);
}

std::chrono::year_month_day ShownOccurrenceDay(const Reminder& reminder, const LocalDateTime& now) {
    const auto startTime = ParseTime(reminder.StartTime);
    // A snooze shows as a LastTime that has moved away from the start time. A start time that
    // cannot be parsed counts as not snoozed.
    const bool snoozed = startTime && *startTime != reminder.LastTime;
    if (!snoozed || !reminder.SnoozeDate) return now.date;
    // Counted from midnight of the snooze day and not wrapped. Snoozed on the 5th at 23:50 for 20
    // minutes, it ends at 24:10, so an alert shown on the 6th still belongs to the 5th. Snoozed at
    // 09:10 for 10 minutes, it ends the same day, and an alert on the 6th is the 6th's own.
    const TimeOfDay snoozeEnd = reminder.LastTime + std::chrono::minutes(reminder.LastInterval);
    // The same test as the due rule's: there the snooze's own moment decides.
    if (snoozeEnd >= std::chrono::hours(24) || now.date == *reminder.SnoozeDate)
        return reminder.SnoozedOccurrence.value_or(*reminder.SnoozeDate);
    return now.date;
}

IoStatus ApplyAlertDecision(const std::filesystem::path& dataFile, ReminderTable& table,
                            std::string_view reminderId, AlertDecision decision, int snoozeMinutes,
                            const LocalDateTime& now, std::vector<std::string>& deleteQueue) {
    const auto index = FindReminder(table, reminderId);
    if (!index) return IoStatus::success();
    Reminder& reminder = table[*index];
    // Written only to the reminder the alert was shown for: a section of its name that
    // another writer made anew is left alone, as one erased.
    const std::string uid = reminder.Uid;
    // Filled inside the write below. The table takes the UID over only when the write succeeded,
    // so memory never holds a new UID that the file did not get.
    std::string adoptedUid;
    const auto adoptUid = [&](IoStatus status) {
        if (status && !adoptedUid.empty()) reminder.Uid = adoptedUid;
        return status;
    };

    switch (decision) {
        case AlertDecision::Snooze: {
            // Must be computed before the assignments below overwrite LastTime and SnoozeDate,
            // which it reads. When a snoozed alert is snoozed again, this carries the first
            // alert's day along.
            const std::chrono::year_month_day occurrence = ShownOccurrenceDay(reminder, now);
            // The file keeps the minute and the days; memory the exact moment.
            reminder.LastInterval = snoozeMinutes;
            reminder.LastTime = now.time;
            reminder.SnoozeDate = now.date;
            reminder.SnoozedOccurrence = occurrence;
            return adoptUid(
                UpdateReminderSection(dataFile, reminderId, uid, [&](IniDocument& document) {
                    document.writeString(reminderId, kLastTimeKey, FormatTime(now.time));
                    document.writeString(reminderId, kSnoozeDateKey, FormatDate(now.date));
                    document.writeString(reminderId, kSnoozedOccurrenceKey, FormatDate(occurrence));
                    adoptedUid = GiveReminderUid(document, reminderId);
                }));
        }
        case AlertDecision::ReleaseToday: {
            // After midnight the alert shown may be yesterday's, put off: that day is
            // released, and today's own alert still comes.
            const std::string released = FormatDate(ShownOccurrenceDay(reminder, now));
            // Setting LastTime back to the start time ends the snooze. If the start time cannot be
            // parsed, LastTime keeps its value.
            const TimeOfDay startTime = ParseTime(reminder.StartTime).value_or(reminder.LastTime);
            reminder.ReleaseDate = released;
            reminder.LastTime = startTime;
            reminder.SnoozeDate.reset();
            reminder.SnoozedOccurrence.reset();
            return adoptUid(
                UpdateReminderSection(dataFile, reminderId, uid, [&](IniDocument& document) {
                    document.writeString(reminderId, kReleaseDateKey, released);
                    document.writeString(reminderId, kLastTimeKey, FormatTime(startTime));
                    document.deleteKey(reminderId, kSnoozeDateKey);
                    document.deleteKey(reminderId, kSnoozedOccurrenceKey);
                    adoptedUid = GiveReminderUid(document, reminderId);
                }));
        }
        case AlertDecision::ReleaseForever:
            // Queued before the write and whatever its result, so the release holds for this run
            // even if the section stays in the file.
            AddToDeleteQueue(table, *index, deleteQueue);
            return UpdateReminderSection(dataFile, reminderId, uid, [&](IniDocument& document) {
                DeleteReminderSections(document, {std::string(reminderId)});
            });
    }
    return IoStatus::success();
}

}  // namespace quillot
