#include "core/Clock.h"

#include <ctime>

namespace quillot {

LocalDateTime LocalDateTime::fromMoment(std::chrono::sys_seconds moment) {
    const auto day = std::chrono::floor<std::chrono::days>(moment);
    return {std::chrono::year_month_day(day), moment - day};
}

LocalDateTime SystemClock::now() const {
    // The due check reads the clock once per reminder; converting to local time is
    // the costly part, so the result is kept for the rest of the same second.
    thread_local std::time_t cachedSecond = -1;
    thread_local LocalDateTime cached;
    const std::time_t now = std::time(nullptr);
    if (now == cachedSecond) return cached;

    std::tm local{};
    localtime_r(&now, &local);
    const std::chrono::year_month_day date{std::chrono::year(local.tm_year + 1900),
                                           std::chrono::month(unsigned(local.tm_mon + 1)),
                                           std::chrono::day(unsigned(local.tm_mday))};
    // A leap second (tm_sec 60) counts as the last second of its minute.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    cached = {date, TimeOfDay(local.tm_hour * 3600 + local.tm_min * 60 + second)};
    cachedSecond = now;
    return cached;
}

}  // namespace quillot
