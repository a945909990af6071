#pragma once

// The CalDAV client (CalDav.h) lives in a library of its own, loaded when sync is first
// used, as the lookup's is: libcurl and what it brings stay out of a program that does
// not sync.

#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "platform/CalDav.h"

namespace quillot {

// The library's file name, and where the program looks for it: $QUILLOT_SYNC_MODULE when
// set (the tests' build tree), beside the program (a build), then in its installed folder
// relative to the program's.
inline constexpr char kSyncModuleLibrary[] = "libquillot-sync.so";
QStringList SyncModuleCandidates();

// DiscoverCalendars and OpenCalendar through the library, loaded by the first call from
// any thread. Without the library, discovery fails with Kind::Refused and a detail that
// says so, and OpenCalendarOnDemand gives null.
CalendarDiscovery DiscoverCalendarsOnDemand(const CalDavAccount& account,
                                            const std::function<bool()>& keepGoing = {});
std::unique_ptr<CalendarServer> OpenCalendarOnDemand(const CalDavAccount& account,
                                                     const std::string& calendarUrl,
                                                     const std::function<bool()>& keepGoing = {});

}  // namespace quillot
