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
    std::chrono::sys_seconds moment() const { return std::chrono::sys_days(date) + time; }
    static LocalDateTime fromMoment(std::chrono::sys_seconds moment);

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() const = 0;
};

// Local time of the machine.
class SystemClock final : public Clock {
public:
    LocalDateTime now() const override;
};

// A clock that stands still until told to move: for tests and benchmarks.
class FixedClock final : public Clock {
public:
    explicit FixedClock(LocalDateTime now) : now_(now) {}
    LocalDateTime now() const override { return now_; }
    void set(LocalDateTime now) { now_ = now; }
    void advance(std::chrono::seconds by) { now_ = LocalDateTime::fromMoment(now_.moment() + by); }

private:
    LocalDateTime now_;
};

}  // namespace quillot
