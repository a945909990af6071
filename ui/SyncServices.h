#pragma once

// What the calendar sync needs from the world; main() passes the sync library and the
// desktop's secret store, tests pass fakes. Apart from the controller so that the
// windows' headers need not show the CalDAV client's.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quillot {

struct CalDavAccount;
struct CalendarDiscovery;
class CalendarServer;
class PasswordStore;

struct SyncServices {
    using Discover = std::function<CalendarDiscovery(const CalDavAccount& account,
                                                     const std::function<bool()>& keepGoing)>;
    using OpenCalendar = std::function<std::unique_ptr<CalendarServer>(
        const CalDavAccount& account, const std::string& calendarUrl,
        const std::function<bool()>& keepGoing)>;

    // Both are called on worker threads.
    Discover discover = {};
    OpenCalendar openCalendar = {};
    // Where the password is kept between runs; none: asked at every start.
    PasswordStore* passwordStore = nullptr;
    std::chrono::milliseconds interval = std::chrono::minutes(15);
    // How long after a local change the sync starts: a few edits in a row go in one.
    std::chrono::milliseconds settleDelay = std::chrono::seconds(3);
};

}  // namespace quillot
