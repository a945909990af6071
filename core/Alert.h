#pragma once

// The three decisions of the alert window.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/ReminderTable.h"

namespace quillot {

enum class AlertDecision { Snooze, ReleaseToday, ReleaseForever };

// "解除" clear: snooze, whatever the release kind shows. Set: the kind counts when
// the kind box is visible (0 "仅今日解除", 1 "永久解除"); hidden (a one-day
// reminder) means for ever.
AlertDecision DecideAlert(bool releaseChecked, bool releaseKindVisible, int releaseKindIndex);

// The snooze field's text as minutes; a text that is not an integer (an emptied
// field too) counts as 0.
int SnoozeMinutesFromText(std::string_view text);

// The day whose alert is shown at `now`: the day of the alert that a snooze put off
// when that snooze decides (one run past midnight, or snoozed again since), today
// otherwise.
std::chrono::year_month_day ShownOccurrenceDay(const Reminder& reminder, const LocalDateTime& now);

// Records the decision for the reminder `reminderId`. The decision holds in memory
// whatever the file says, so that a reminder the user silenced stays silent for
// this run: a failed write, or a section another writer erased or made anew for
// another reminder (its UID differs; nothing is written then), comes back for the
// window to tell the user. A reminder without a UID gets one with the write. Unknown
// Ids change nothing.
[[nodiscard]] IoStatus ApplyAlertDecision(const std::filesystem::path& dataFile,
                                          ReminderTable& table, std::string_view reminderId,
                                          AlertDecision decision, int snoozeMinutes,
                                          const LocalDateTime& now,
                                          std::vector<std::string>& deleteQueue);

}  // namespace quillot
