#pragma once

// The window of time in which the scheduled power-off happens.

#include "core/Clock.h"

namespace quillot {

// Strictly after `shutTime` and strictly before `shutTime` plus 5 minutes, the
// window ending at midnight.
bool IsAutoShutDue(bool isUseAutoShut, TimeOfDay shutTime, TimeOfDay now);

}  // namespace quillot
