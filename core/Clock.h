#pragma once

// The one place that reads the system clock. Everything else is handed a `Clock`
// or a `LocalDateTime`, so every rule can be tested at a fixed date and time.

#include <chrono>

namespace quillot {

using TimeOfDay = std::chrono::seconds;  // since local midnight, 0 .. 86399

// A moment on the local wall clock.
struct LocalDateTime {
    std::chrono::year_month_day date{};
    TimeOfDay time{0};

    // Seconds on a continuous local timeline; differences between two moments are
    // exact across midnight and across days.
    std::chrono::sys_seconds Moment() const { return std::chrono::sys_days(date) + time; }
    static LocalDateTime FromMoment(std::chrono::sys_seconds moment);

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime Now() const = 0;
};

// Local time of the machine.
class SystemClock final : public Clock {
public:
    LocalDateTime Now() const override;
};

// A clock that stands still until told to move: for tests and benchmarks.
class FixedClock final : public Clock {
public:
    explicit FixedClock(LocalDateTime now) : now_(now) {}
    LocalDateTime Now() const override { return now_; }
    void Set(LocalDateTime now) { now_ = now; }
    void Advance(std::chrono::seconds by) { now_ = LocalDateTime::FromMoment(now_.Moment() + by); }

private:
    LocalDateTime now_;
};

}  // namespace quillot
