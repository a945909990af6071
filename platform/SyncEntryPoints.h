#pragma once

// The entry points of libquillot-sync.so, found by name by platform/SyncModule.cpp. The
// types are the program's own, built by the same compiler as the library.

#include <QtGlobal>
#include <functional>
#include <string>

#include "platform/CalDav.h"

extern "C" Q_DECL_EXPORT void quillot_discover_calendars(const quillot::CalDavAccount& account,
                                                         const std::function<bool()>& keepGoing,
                                                         quillot::CalendarDiscovery& out);
// The caller owns the calendar.
extern "C" Q_DECL_EXPORT quillot::CalendarServer* quillot_open_calendar(
    const quillot::CalDavAccount& account, const std::string& calendarUrl,
    const std::function<bool()>& keepGoing);

namespace quillot {
using DiscoverCalendarsFunction = decltype(&quillot_discover_calendars);
using OpenCalendarFunction = decltype(&quillot_open_calendar);
}  // namespace quillot
