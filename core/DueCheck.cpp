#include "core/DueCheck.h"

#include "core/DateText.h"

namespace quillot {
namespace {

constexpr TimeOfDay kDay = std::chrono::hours(24);

// The due moment LastTime + LastInterval minutes of a pending snooze.
TimeOfDay SnoozeEnd(const Reminder& item) {
    return item.LastTime + std::chrono::minutes(item.LastInterval);
}

}  // namespace

bool IsWeekDayMatch(const Reminder& item, std::chrono::year_month_day date) {
    return item.Weekdays.contains(std::chrono::weekday(std::chrono::sys_days(date)));
}

bool IsItemDue(const Reminder& item, const LocalDateTime& now) {
    if (!item.IsReadable) return false;
    const auto startDate = ParseDate(item.StartDate);
    const auto startTime = ParseTime(item.StartTime);
    if (!startDate || !startTime) return false;
    if (now.date < *startDate) return false;
    if (!item.ReleaseDate.empty() && item.ReleaseDate == FormatDate(now.date)) return false;

    const bool snoozed = *startTime != item.LastTime;
    const TimeOfDay snoozeEnd = SnoozeEnd(item);
    // A snooze that runs past midnight lies beyond every time of day. In the run that
    // snoozed it, it ends at its moment on the following day, whatever that day's
    // weekday and start time: the user asked to be reminded after those minutes. The
    // same holds for a snooze made on that following day before the start time (the
    // carried alert snoozed again at 00:03). On the day of the snooze the moment and
    // the time-of-day rule agree otherwise.
    if (snoozed && item.SnoozeDate && (snoozeEnd >= kDay || now.date == *item.SnoozeDate))
        return now.Moment() >= std::chrono::sys_days(*item.SnoozeDate) + snoozeEnd;

    if (IsCalendarKind(item.Repeat)) {
        if (!OccursOn({item.Repeat, *startDate}, now.date)) return false;
    } else if (item.IsEveryWeek && !IsWeekDayMatch(item, now.date)) {
        return false;
    }
    if (now.time < *startTime) return false;
    if (!snoozed) return true;
    // Read back from the file the day of such a snooze is unknown: it is over.
    return snoozeEnd >= kDay || now.time >= snoozeEnd;
}

DuePass::DuePass(ItemTable& table, std::vector<std::string>& deleteItems, const Clock& clock)
    : table_(table), deleteItems_(deleteItems), clock_(clock), count_(table.size()) {
    deleteItems_.clear();
}

std::optional<std::size_t> DuePass::next() {
    if (over_) return std::nullopt;
    while (index_ < count_ && index_ < table_.size()) {
        const std::size_t i = index_++;
        if (!IsItemDue(table_[i], clock_.Now())) continue;
        showedAlert_ = true;
        return i;
    }
    over_ = true;
    if (showedAlert_) ApplyDeleteQueue(table_, deleteItems_);
    return std::nullopt;
}

}  // namespace quillot
