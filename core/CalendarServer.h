#pragma once

// What the calendar sync needs from a calendar server: the changes since a token, the
// events at a list of addresses, and writes and deletes that only take effect over the
// version the caller last saw. The CalDAV client (platform/CalDav.h) is the real one.
// Every call blocks its thread and is bounded in time and size by its implementation.

#include <string>
#include <string_view>
#include <vector>

namespace quillot {

struct RemoteError {
    enum class Kind {
        None,
        Network,      // the server cannot be reached, or the connection broke
        Timeout,      // no answer, or not a whole one, in time
        Certificate,  // TLS: a certificate the system does not trust and the user did not accept
        CertificateChanged,  // TLS: not the certificate the user accepted
        InsecurePassword,    // the password would go over plain HTTP to another machine
        Auth,                // 401 or 403: the user name or password
        NotFound,            // 404: the calendar or the event is not there
        Conflict,            // 412: the event is not the version the caller saw
        Server,              // 5xx
        Refused,             // any other status the request cannot go on after
        TooLarge,            // an answer past the bounds
        Malformed,           // an answer that is not what the protocol says
        Stopped,             // the caller asked to stop
    };
    Kind kind = Kind::None;
    int status = 0;      // the HTTP status, when one came
    std::string detail;  // in English, for the log; never holds the password

    bool failed() const { return kind != Kind::None; }
};

// The error in Chinese, for the status bar and the settings window.
std::string DescribeRemoteError(const RemoteError& error);

// An event's address on the server (the path, as the server gives it in its answers)
// and its version.
struct RemoteVersion {
    std::string Href;
    std::string ETag;
};

struct RemoteChanges {
    // New and changed events; every event of the calendar when Complete.
    std::vector<RemoteVersion> Changed;
    // Events deleted since the token; empty when Complete.
    std::vector<std::string> Removed;
    // Changed lists the whole calendar: an event known here and not listed is gone.
    bool Complete = false;
    // What to ask with next time; empty when the server keeps no sync tokens.
    std::string Token;
};

struct RemoteEvent {
    std::string Href;
    std::string ETag;
    std::string Text;  // the iCalendar object as the server sent it
};

class CalendarServer {
public:
    virtual ~CalendarServer() = default;

    // What changed since `token`: through the sync-collection REPORT (RFC 6578) where
    // the server offers it, else the list of every event with its ETag (Complete). An
    // empty token, or one the server no longer knows, gives the complete list.
    virtual RemoteError changes(const std::string& token, RemoteChanges& out) = 0;

    // The events at `hrefs` (callers ask for a few hundred at a time at most); one gone
    // meanwhile is left out of `out`.
    virtual RemoteError fetch(const std::vector<std::string>& hrefs,
                              std::vector<RemoteEvent>& out) = 0;

    // Writes the event: over the version `ifMatch` only (If-Match), or only where there
    // is none yet when `ifMatch` is empty (If-None-Match: *). Either precondition
    // failing gives Kind::Conflict and changes nothing. `etag` gets the new version,
    // empty when the server did not say.
    virtual RemoteError put(const std::string& href, const std::string& text,
                            const std::string& ifMatch, std::string& etag) = 0;

    // Deletes the event if it is still the version `ifMatch`; an event already gone
    // counts as deleted. Another version gives Kind::Conflict.
    virtual RemoteError remove(const std::string& href, const std::string& ifMatch) = 0;

    // Where a new event of this UID is written: the calendar's path and a file name
    // made from the UID, so that writing it twice lands on the same event.
    virtual std::string hrefFor(std::string_view uid) const = 0;
};

}  // namespace quillot
