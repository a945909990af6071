#pragma once

// The three decisions of the alert window.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/ItemTable.h"

namespace quillot {

enum class AlertDecision { Snooze, ReleaseToday, ReleaseForever };

// "解除" clear: snooze, whatever the release kind shows. Set: the kind counts when
// the kind box is visible (0 "仅今日解除", 1 "永久解除"); hidden (a one-day
// reminder) means for ever.
AlertDecision DecideAlert(bool releaseChecked, bool releaseKindVisible, int releaseKindIndex);

// The snooze field's text as minutes; a text that is not an integer counts as 0.
int SnoozeMinutesFromText(std::string_view text);

// Records the decision for entry `opIndex` (section `itemId`): the file first, then
// the entry or the removal queue, so memory changes only when the file holds the
// change. On failure nothing in memory changes.
[[nodiscard]] IoStatus ApplyAlertDecision(const std::filesystem::path& dataFile, ItemTable& table,
                                          std::size_t opIndex, std::string_view itemId,
                                          AlertDecision decision, int snoozeMinutes,
                                          const LocalDateTime& now,
                                          std::vector<std::string>& deleteItems);

}  // namespace quillot
