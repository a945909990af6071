#pragma once

// The fixed text forms of dates and times in System.ini: "YYYY-MM-DD" and "hh:mm".
// They are read and written the same way whatever the machine's locale.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/Clock.h"

namespace quillot {

// "YYYY-MM-DD": four-digit year, two-digit month and day, a real calendar day.
std::optional<std::chrono::year_month_day> ParseDate(std::string_view text);
std::string FormatDate(std::chrono::year_month_day date);

// Hours, a colon and minutes: hours 0-23 in one or two digits, minutes 0-59 in two,
// surrounding blanks allowed (the editor's masked field gives " 9:30").
std::optional<TimeOfDay> ParseTime(std::string_view text);
// "hh:mm", seconds dropped.
std::string FormatTime(TimeOfDay time);

}  // namespace quillot
