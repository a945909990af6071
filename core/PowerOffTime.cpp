#include "core/PowerOffTime.h"

namespace quillot {

bool IsPowerOffDue(bool isScheduled, TimeOfDay powerOffTime, TimeOfDay now) {
    if (!isScheduled) return false;
    // The end is a time of day as well: a shutdown time just before midnight gives a
    // window that ends at midnight rather than running into the next day.
    return now > powerOffTime && now < powerOffTime + std::chrono::minutes(5);
}

}  // namespace quillot
