#pragma once

// The window of time in which the scheduled power-off happens.

#include "core/Clock.h"

namespace quillot {

// Strictly after `powerOffTime` and strictly before `powerOffTime` plus 5 minutes, the
// window ending at midnight.
bool IsPowerOffDue(bool isScheduled, TimeOfDay powerOffTime, TimeOfDay now);

}  // namespace quillot
