/*
 * Carries the CalDAV client's two calls across the library boundary under plain C names.
 */
#include "platform/SyncEntryPoints.h"

void quillot_discover_calendars(const quillot::CalDavAccount& account,
                                const std::function<bool()>& keepGoing,
                                quillot::CalendarDiscovery& out) {
    out = quillot::DiscoverCalendars(account, keepGoing);
}

quillot::CalendarServer* quillot_open_calendar(const quillot::CalDavAccount& account,
                                               const std::string& calendarUrl,
                                               const std::function<bool()>& keepGoing) {
    // The unique_ptr gives up ownership here, and OpenCalendarOnDemand puts the raw pointer into a
    // new one.
    return quillot::OpenCalendar(account, calendarUrl, keepGoing).release();
}
