#include "core/DueCheck.h"

#include "core/DateText.h"

namespace quillot {
namespace {

constexpr TimeOfDay kDay = std::chrono::hours(24);

// The due moment LastTime + LastInterval minutes of a pending snooze.
TimeOfDay SnoozeEnd(const Reminder& reminder) {
    return reminder.LastTime + std::chrono::minutes(reminder.LastInterval);
}

}  // namespace

bool IsWeekDayMatch(const Reminder& reminder, std::chrono::year_month_day date) {
    return reminder.Weekdays.contains(std::chrono::weekday(std::chrono::sys_days(date)));
}

bool IsPastLastDay(const RepeatFlags& flags, std::optional<Date> startDate, bool endDateFlag,
                   std::optional<Date> endDate, Date today) {
    if (flags.IsOnlyThisDay) {
        if (!startDate) return false;
        if (today > *startDate) return true;
    }
    if ((flags.IsEveryDay || flags.IsEveryWeek) && endDateFlag) {
        if (!endDate) return false;
        if (today > *endDate) return true;
    }
    return false;
}

bool IsReminderDue(const Reminder& reminder, const LocalDateTime& now) {
    if (!reminder.IsReadable) return false;
    const auto startDate = ParseDate(reminder.StartDate);
    const auto startTime = ParseTime(reminder.StartTime);
    if (!startDate || !startTime) return false;
    if (now.date < *startDate) return false;
    // Not even a snooze carried past midnight: the first tick of the day drops the entry.
    if (IsPastLastDay(RepeatFlagsOf(reminder), startDate, reminder.EndDateFlag,
                      ParseDate(reminder.EndDate), now.date))
        return false;
    if (!reminder.ReleaseDate.empty() && reminder.ReleaseDate == FormatDate(now.date)) return false;

    const bool snoozed = *startTime != reminder.LastTime;
    const TimeOfDay snoozeEnd = SnoozeEnd(reminder);
    // A snooze that runs past midnight lies beyond every time of day. In the run that
    // snoozed it, it ends at its moment on the following day, whatever that day's
    // weekday and start time: the user asked to be reminded after those minutes. The
    // same holds for a snooze made on that following day before the start time (the
    // carried alert snoozed again at 00:03). On the day of the snooze the moment and
    // the time-of-day rule agree otherwise.
    if (snoozed && reminder.SnoozeDate && (snoozeEnd >= kDay || now.date == *reminder.SnoozeDate))
        return now.moment() >= std::chrono::sys_days(*reminder.SnoozeDate) + snoozeEnd;

    if (IsCalendarKind(reminder.Repeat)) {
        if (!OccursOn({reminder.Repeat, *startDate}, now.date)) return false;
    } else if (reminder.IsEveryWeek && !IsWeekDayMatch(reminder, now.date)) {
        return false;
    }
    if (now.time < *startTime) return false;
    if (!snoozed) return true;
    // Read back from the file the day of such a snooze is unknown: it is over.
    return snoozeEnd >= kDay || now.time >= snoozeEnd;
}

DuePass::DuePass(ReminderTable& table, std::vector<std::string>& deleteQueue, const Clock& clock)
    : table_(table), deleteQueue_(deleteQueue), clock_(clock), count_(table.size()) {
    deleteQueue_.clear();
}

std::optional<std::size_t> DuePass::next() {
    if (over_) return std::nullopt;
    while (index_ < count_ && index_ < table_.size()) {
        const std::size_t i = index_++;
        if (!IsReminderDue(table_[i], clock_.now())) continue;
        showedAlert_ = true;
        return i;
    }
    over_ = true;
    if (showedAlert_) ApplyDeleteQueue(table_, deleteQueue_);
    return std::nullopt;
}

void DuePass::entryRemoved(std::size_t index) {
    if (index < count_) --count_;
    if (index < index_) --index_;
}

}  // namespace quillot
