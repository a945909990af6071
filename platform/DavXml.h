#pragma once

// The WebDAV multistatus answers the CalDAV client reads (RFC 4918, 4791, 6578), on
// QXmlStreamReader: namespaces as they are declared, no document type declaration and so
// no entities of the server's own, and a bounded depth.

#include <string>
#include <string_view>
#include <vector>

namespace quillot {

struct DavResource {
    std::string Href;  // as the server wrote it
    int Status = 0;    // the response's own status (a removed member); 0 when it has propstats
    // From the propstats with a 2xx status.
    std::string ETag;
    std::string DisplayName;
    std::string CalendarData;
    std::string PrincipalHref;     // current-user-principal
    std::string CalendarHomeHref;  // calendar-home-set
    bool IsCalendar = false;
    bool HasComponentSet = false;  // supported-calendar-component-set given
    bool HoldsEvents = false;      // ... and VEVENT in it
};

struct DavMultistatus {
    std::vector<DavResource> Resources;
    std::string SyncToken;
};

// False with `error` when the text is not a multistatus document.
bool ReadMultistatus(std::string_view xml, DavMultistatus& out, std::string& error);

// "HTTP/1.1 404 Not Found" -> 404; 0 when it is not a status line.
int StatusOfLine(std::string_view line);

}  // namespace quillot
