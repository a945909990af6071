#pragma once

// Blocking HTTP requests on one curl easy handle, for the CalDAV client on its own
// thread. The bounds are the lookup's (HttpLimits, HttpResponseReader's header and body
// checks, http and https only, no proxy) plus a low-speed bound, with redirects followed
// here so that credentials never move to another host or from https to http, and never
// leave this machine over plain http.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/CalendarServer.h"
#include "platform/CalDav.h"
#include "platform/HttpFetch.h"

namespace quillot {

// A multistatus of 10,000 events with their ETags is some 3 MB, a multiget of a few
// hundred events with long descriptions a few MB more: 32 MB leaves room for servers
// that write verbose XML while still bounding what one answer can hold. Two minutes
// for one request, redirects included, is room for a slow server's whole listing.
inline HttpLimits CalDavHttpLimits() {
    HttpLimits limits;
    limits.timeLimit = std::chrono::milliseconds(120000);
    limits.maxBodyBytes = 32 * 1024 * 1024;
    return limits;
}

struct DavLimits {
    HttpLimits http = CalDavHttpLimits();
    // A connection that delivers less than this many bytes a second for the whole
    // period ends, however long the request may still run.
    long lowSpeedBytes = 64;
    std::chrono::seconds lowSpeedTime{30};
};

struct DavAnswer {
    int status = 0;
    std::string url;  // the one that answered, after redirects
    std::string etag;
    std::string location;
    std::string contentType;
    std::string body;
};

// Loopback by name or address: 127.0.0.0/8, ::1, localhost.
bool IsLoopbackHost(const std::string& host);

class DavSession {
public:
    DavSession(CalDavAccount account, std::function<bool()> keepGoing, DavLimits limits);
    ~DavSession();
    DavSession(const DavSession&) = delete;
    DavSession& operator=(const DavSession&) = delete;

    // One request with the account's credentials; the error is about the exchange only
    // (the status is for the caller to judge). `url` is absolute.
    RemoteError perform(const std::string& method, const std::string& url,
                        const std::vector<std::string>& headers, const std::string& body,
                        DavAnswer& answer);

    // The certificate the server at `url` shows, taken without sending anything over the
    // connection: what to store as CalDavAccount::Certificate and its SHA-256 in hex pairs.
    // False when there is none to take.
    bool offeredCertificate(const std::string& url, std::string& pin, std::string& fingerprint);

    // The message with the password taken out, whatever put it there.
    std::string scrub(std::string text) const;

private:
    RemoteError performOnce(const std::string& method, const std::string& url,
                            const std::vector<std::string>& headers, const std::string& body,
                            bool withCredentials, std::chrono::steady_clock::time_point deadline,
                            DavAnswer& answer);

    CalDavAccount account_;
    std::function<bool()> keepGoing_;
    DavLimits limits_;
    void* easy_ = nullptr;
};

// With the limits given, for the tests of the bounds.
CalendarDiscovery DiscoverCalendars(const CalDavAccount& account,
                                    const std::function<bool()>& keepGoing,
                                    const DavLimits& limits);
std::unique_ptr<CalendarServer> OpenCalendar(const CalDavAccount& account,
                                             const std::string& calendarUrl,
                                             const std::function<bool()>& keepGoing,
                                             const DavLimits& limits);

}  // namespace quillot
