#pragma once

// Which reminders are due, and one pass of the 10-second check.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/ItemTable.h"

namespace quillot {

// Whether the weekday of `date` is one of the reminder's Weekdays.
bool IsWeekDayMatch(const Reminder& item, std::chrono::year_month_day date);

// The due rule for one entry at `now`.
bool IsItemDue(const Reminder& item, const LocalDateTime& now);

// What a pass needs from the main window.
struct CheckItemsHooks {
    // True while an alert window is open: the pass then ends at once.
    std::function<bool()> IsAlertOpen;
    // Shows the alert for entry `index` and returns when it has closed.
    std::function<void(std::size_t index)> PopupHint;
    // Rebuilds the list view; called after a pass that showed an alert.
    std::function<void()> RefreshItemList;
};

// One pass: empties `deleteItems`, shows every due entry in table order (the clock is
// read afresh for each entry), then applies the queue and asks for a list rebuild
// when an alert was shown. The table does not shrink during the alerts.
void CheckItems(ItemTable& table, std::vector<std::string>& deleteItems, const Clock& clock,
                const CheckItemsHooks& hooks);

}  // namespace quillot
