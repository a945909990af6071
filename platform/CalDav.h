#pragma once

// The CalDAV client: discovery of the user's calendars and a CalendarServer for one of
// them, over libcurl. It lives in the sync library (SyncModule.h), loaded when sync is
// first used, so that a program without sync never loads libcurl.
//
// Every request is bounded in time, size and redirects; HTTPS is checked against the
// system's certificates, or against the one certificate the user accepted; the password
// never goes over plain HTTP except to a loopback address, and is never logged.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CalendarServer.h"

namespace quillot {

struct CalDavAccount {
    std::string Server;  // as the user typed it: "https://host/path", "host" (HTTPS)
    std::string User;
    std::string Password;
    // What the user accepted of a certificate the system does not trust (the SysSet
    // value kSyncCertificateKey); empty: the system's certificates only.
    std::string Certificate;
};

struct CalendarInfo {
    std::string Url;   // the calendar collection, absolute
    std::string Name;  // its display name, or the last part of its path
};

struct CalendarDiscovery {
    RemoteError Error;
    std::vector<CalendarInfo> Calendars;  // the calendars that hold events
    // With Kind::Certificate: what to store in CalDavAccount::Certificate once the user
    // accepts it, and its SHA-256 fingerprint in hex pairs for the user to compare.
    std::string OfferedCertificate;
    std::string OfferedFingerprint;
};

// RFC 6764 (/.well-known/caldav), current-user-principal, calendar-home-set, then the
// calendars there. `keepGoing` is asked while requests run; false ends with Stopped.
CalendarDiscovery DiscoverCalendars(const CalDavAccount& account,
                                    const std::function<bool()>& keepGoing = {});

// The calendar at `calendarUrl`; nothing is sent until the first call.
std::unique_ptr<CalendarServer> OpenCalendar(const CalDavAccount& account,
                                             const std::string& calendarUrl,
                                             const std::function<bool()>& keepGoing = {});

}  // namespace quillot
