#include "core/AutoShut.h"

namespace quillot {

bool IsAutoShutDue(bool isUseAutoShut, TimeOfDay shutTime, TimeOfDay now) {
    if (!isUseAutoShut) return false;
    // The end is a time of day as well: a shutdown time just before midnight gives a
    // window that ends at midnight rather than running into the next day.
    return now > shutTime && now < shutTime + std::chrono::minutes(5);
}

}  // namespace quillot
