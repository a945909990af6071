#pragma once

// Which reminders are due, and one pass of the 10-second check.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/ReminderTable.h"

namespace quillot {

// Whether the weekday of `date` is one of the reminder's Weekdays.
bool IsWeekDayMatch(const Reminder& reminder, std::chrono::year_month_day date);

// Whether a reminder can never fire again from `today` on: a one-day reminder after its
// day, a daily or weekly one with an end date after that date. The load erases such
// reminders from the file, the first tick of a new day from the list, and the due rule
// never fires them. A date that cannot be read decides nothing.
bool IsPastLastDay(const RepeatFlags& flags, std::optional<Date> startDate, bool endDateFlag,
                   std::optional<Date> endDate, Date today);

// The due rule for one entry at `now`.
bool IsReminderDue(const Reminder& reminder, const LocalDateTime& now);

// One pass of the 10-second check, taken one alert at a time: the caller shows each
// reminder next() gives and calls next() again once the user has decided, so that no
// event loop has to wait inside the pass. The pass empties `deleteQueue` when it starts
// and, when it ends after showing any alert, applies that queue to the table. The table
// does not shrink while the pass runs: the alerts only queue their removals.
class DuePass {
public:
    DuePass(ReminderTable& table, std::vector<std::string>& deleteQueue, const Clock& clock);

    // The index of the next due reminder in table order, after the one given last; the
    // clock is read afresh for each entry, since an alert may have stayed open for
    // minutes. None: the pass is over.
    std::optional<std::size_t> next();
    // Entry `index` has left the table (the user deleted it while an alert was open): the
    // entries after it have moved down one place.
    void entryRemoved(std::size_t index);
    // Whether the pass showed an alert: the list is then rebuilt when it is over.
    bool showedAlert() const { return showedAlert_; }

private:
    ReminderTable& table_;
    std::vector<std::string>& deleteQueue_;
    const Clock& clock_;
    // Entries appended while the pass runs (the editor saves meanwhile) wait for the next.
    std::size_t count_;
    std::size_t index_ = 0;
    bool showedAlert_ = false;
    bool over_ = false;
};

}  // namespace quillot
