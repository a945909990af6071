/*
 * Talks CalDAV through a DavSession: it finds a user's calendars from a typed address, and it
 * lists, fetches, writes and deletes the events of one calendar. Both jobs send small XML bodies
 * and read the multistatus answers, and failures come back as a RemoteError with a kind. Discovery
 * goes from address to principal to calendar home to calendars, resolving the hrefs of an answer
 * against the address that gave it. An open calendar hands out hrefs in the form CanonicalPath()
 * gives, so those from listings, fetches and hrefFor() can be compared as strings.
 */
#include "platform/CalDav.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <set>

#include "platform/DavSession.h"
#include "platform/DavXml.h"

namespace quillot {

namespace {

using Kind = RemoteError::Kind;

constexpr char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr char kXmlType[] = "Content-Type: application/xml; charset=utf-8";

// Sync tokens and hrefs are the server's own text and may hold "&" or "<", which would break the
// XML body they are put into.
std::string Escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

// Hrefs are compared in one form: the path only, every %XX decoded except those of
// characters that would change its meaning ("/", "%" and what a path cannot hold), and
// those written as %XX in capitals. "/cal/a%40b.ics", "/cal/a%40b.ics" from another
// client and "https://host/cal/a@b.ics" are then the same event.
std::string CanonicalPath(const std::string& href) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(href));
    // An href that QUrl cannot parse is taken as a path as it stands, so that there is still
    // something to compare.
    QByteArray path =
        url.isValid() ? url.path(QUrl::FullyEncoded).toLatin1() : QByteArray::fromStdString(href);
    const QByteArray decoded =
        QByteArray::fromPercentEncoding(path.replace("%2F", "%252F").replace("%2f", "%252F"));
    // RFC 3986 pchar without the percent sign, and "/".
    return decoded.toPercentEncoding("/!$&'()*+,;=:@").replace("%252F", "%2F").toStdString();
}

// XML gives every line end as LF (XML 1.0, 2.11); iCalendar's are CRLF, as the server
// stored them.
std::string WithCrLf(const std::string& text) {
    std::string lines;
    // One byte more for every 40 allows for the added CRs; a wrong guess costs only a
    // reallocation.
    lines.reserve(text.size() + text.size() / 40);
    for (const char c : text) {
        // A CR is put before each LF and those already in the text are dropped, so text that has
        // CRLF comes out unchanged instead of with doubled CRs.
        if (c == '\n') lines += '\r';
        if (c != '\r') lines += c;
    }
    return lines;
}

// A collection may be listed with or without its last slash: /cal/work and /cal/work/ match.
// Nothing else is evened out, so both sides must already be canonical.
bool SamePath(std::string a, std::string b) {
    if (!a.empty() && a.back() == '/') a.pop_back();
    if (!b.empty() && b.back() == '/') b.pop_back();
    return a == b;
}

// The address `href` names on the server of `base`.
std::string Absolute(const std::string& base, const std::string& href) {
    // A bare path takes scheme, host and port from `base`; a full address replaces them.
    return QUrl(QString::fromStdString(base))
        .resolved(QUrl::fromEncoded(QByteArray::fromStdString(href)))
        .toEncoded()
        .toStdString();
}

// Called once the status is known not to be the wanted one. What no branch names stays Refused:
// 400, 405 and 409, but also a 200 where a 207 was expected. A 412 means that the If-Match or
// If-None-Match sent by put() or remove() did not hold, hence Conflict.
RemoteError StatusError(const DavAnswer& answer, const std::string& what) {
    const int status = answer.status;
    Kind kind = Kind::Refused;
    if (status == 401 || status == 403) {
        kind = Kind::Auth;
    } else if (status == 404) {
        kind = Kind::NotFound;
    } else if (status == 412) {
        kind = Kind::Conflict;
    } else if (status >= 500) {
        kind = Kind::Server;
    }
    return {kind, status, what + ": HTTP " + std::to_string(status)};
}

// A multistatus answer read, or why not.
RemoteError ReadAnswer(const DavAnswer& answer, const std::string& what, DavMultistatus& out) {
    // Only a 207 carries a multistatus body; a 200 with some web page ends here and does not reach
    // the XML reader.
    if (answer.status != 207) return StatusError(answer, what);
    std::string error;
    if (!ReadMultistatus(answer.body, out, error)) {
        return {Kind::Malformed, answer.status, what + ": " + error};
    }
    return {};
}

// `props` goes in unescaped and may use the prefixes D and C bound here, so it must be fixed
// markup and not text from a server or the user.
std::string PropfindBody(const std::string& props) {
    return std::string(kXmlHead) +
           "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:prop>" +
           props + "</D:prop></D:propfind>";
}

class CalDavCalendar : public CalendarServer {
public:
    CalDavCalendar(const CalDavAccount& account, const std::string& url,
                   const std::function<bool()>& keepGoing, const DavLimits& limits)
        : session_(account, keepGoing, limits), url_(url), path_(CanonicalPath(url)) {
        // hrefFor() appends a file name to `path_`, so it has to end in a slash: /cal/work becomes
        // /cal/work/.
        if (path_.empty() || path_.back() != '/') path_ += '/';
    }

    // An empty token asks for everything. `out` is emptied before `token` is read, so `token` must
    // not refer to a string inside `out`. The fallbacks end after at most one repeat, because the
    // second call has an empty token and can only go on to listAll().
    RemoteError changes(const std::string& token, RemoteChanges& out) override {
        out = RemoteChanges{};
        const std::string body = std::string(kXmlHead) +
                                 "<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>" +
                                 Escaped(token) +
                                 "</D:sync-token><D:sync-level>1</D:sync-level>"
                                 "<D:prop><D:getetag/></D:prop></D:sync-collection>";
        DavAnswer answer;
        if (RemoteError error =
                session_.perform("REPORT", url_, {kXmlType, "Depth: 0"}, body, answer);
            error.failed()) {
            return error;
        }
        // A 401 would meet the broader request just the same, and a 5xx says nothing about the
        // token, so both are left to ReadAnswer(). Other statuses, 404 included, lead to the
        // broader request, and its answer then decides.
        if (answer.status != 207 && answer.status != 401 && answer.status < 500) {
            // A token the server no longer knows (403 or 409 with valid-sync-token), or
            // no sync-collection at all (400, 403, 405, 501): the whole calendar.
            if (!token.empty()) return changes({}, out);
            return listAll(out);
        }
        // The one 5xx that speaks of the method and not of the server's state. No token would
        // help, so this goes straight to PROPFIND.
        if (answer.status == 501) return listAll(out);
        DavMultistatus found;
        if (RemoteError error = ReadAnswer(answer, "sync-collection", found); error.failed()) {
            return error;
        }
        // Without a token the answer names every event, so a removed one shows by its absence.
        // That is why the 404 entries below are put in Removed only for a partial answer.
        out.Complete = token.empty();
        out.Token = found.SyncToken;
        for (DavResource& resource : found.Resources) {
            const std::string href = CanonicalPath(resource.Href);
            // The answer can list the calendar itself among its members, and that is no event.
            if (SamePath(href, path_)) continue;
            if (resource.Status == 404) {
                if (!out.Complete) out.Removed.push_back(href);
            } else {
                out.Changed.push_back({href, resource.ETag});
            }
        }
        return {};
    }

    // An event that is gone is left out of `out` without an error, and the rest come in the order
    // of the server's answer. Results are therefore matched to `hrefs` by href, not by position.
    RemoteError fetch(const std::vector<std::string>& hrefs,
                      std::vector<RemoteEvent>& out) override {
        out.clear();
        if (hrefs.empty()) return {};
        std::string body = std::string(kXmlHead) +
                           "<C:calendar-multiget xmlns:D=\"DAV:\" "
                           "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                           "<D:prop><D:getetag/><C:calendar-data/></D:prop>";
        for (const std::string& href : hrefs) {
            body += "<D:href>" + Escaped(CanonicalPath(href)) + "</D:href>";
        }
        body += "</C:calendar-multiget>";
        DavAnswer answer;
        if (RemoteError error =
                session_.perform("REPORT", url_, {kXmlType, "Depth: 1"}, body, answer);
            error.failed()) {
            return error;
        }
        DavMultistatus found;
        if (RemoteError error = ReadAnswer(answer, "calendar-multiget", found); error.failed()) {
            return error;
        }
        for (DavResource& resource : found.Resources) {
            // One gone meanwhile answers 404 and has no data.
            if (resource.CalendarData.empty()) continue;
            // Tag and text come from one answer, so the ETag belongs to exactly this text and can
            // serve as `ifMatch` in a later put() or remove().
            out.push_back({CanonicalPath(resource.Href), std::move(resource.ETag),
                           WithCrLf(resource.CalendarData)});
        }
        return {};
    }

    RemoteError put(const std::string& href, const std::string& text, const std::string& ifMatch,
                    std::string& etag) override {
        // Emptied first, so that after a failure, or when the server sends no ETag, the caller
        // does not keep the tag of an earlier version.
        etag.clear();
        DavAnswer answer;
        // An empty `ifMatch` means the event is new, and "If-None-Match: *" makes the server
        // refuse if something is already there. Otherwise the write holds only for the version the
        // caller knows. Both refusals arrive as 412 and become Conflict, so another client's
        // change is not overwritten unseen.
        const std::string condition =
            ifMatch.empty() ? std::string("If-None-Match: *") : "If-Match: " + ifMatch;
        // An href given as a full address is reduced to its path and resolved on the calendar's
        // own server.
        if (RemoteError error = session_.perform(
                "PUT", Absolute(url_, CanonicalPath(href)),
                {"Content-Type: text/calendar; charset=utf-8", condition}, text, answer);
            error.failed()) {
            return error;
        }
        if (answer.status / 100 != 2) return StatusError(answer, "PUT " + href);
        etag = answer.etag;
        return {};
    }

    RemoteError remove(const std::string& href, const std::string& ifMatch) override {
        DavAnswer answer;
        std::vector<std::string> headers;
        // Without a known ETag the deletion is unconditional and takes whatever version is there.
        if (!ifMatch.empty()) headers.push_back("If-Match: " + ifMatch);
        if (RemoteError error = session_.perform("DELETE", Absolute(url_, CanonicalPath(href)),
                                                 headers, {}, answer);
            error.failed()) {
            return error;
        }
        // An event already gone is what the caller wanted, so a delete repeated after a lost
        // answer succeeds.
        if (answer.status / 100 == 2 || answer.status == 404) return {};
        return StatusError(answer, "DELETE " + href);
    }

    std::string hrefFor(std::string_view uid) const override {
        // A string_view need not end in a null character, so the length is passed along.
        const QByteArray bytes(uid.data(), qsizetype(uid.size()));
        // Servers decode %2F into a path separator (Radicale refuses such a name), so a
        // UID that holds one is named by its hash instead.
        const QByteArray name =
            bytes.contains('/') || bytes.contains('\\') || bytes.isEmpty() || bytes == "." ||
                    bytes == ".."
                ? QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()
                : bytes.toPercentEncoding("", "~");
        return CanonicalPath(path_ + name.toStdString() + ".ics");
    }

private:
    // Every event with its ETag, for a server without sync-collection.
    RemoteError listAll(RemoteChanges& out) {
        // PROPFIND is not asked for a sync token, so out.Token stays as RemoteChanges makes it.
        out = RemoteChanges{};
        DavAnswer answer;
        if (RemoteError error =
                session_.perform("PROPFIND", url_, {kXmlType, "Depth: 1"},
                                 PropfindBody("<D:getetag/><D:resourcetype/>"), answer);
            error.failed()) {
            return error;
        }
        DavMultistatus found;
        if (RemoteError error = ReadAnswer(answer, "PROPFIND", found); error.failed()) {
            return error;
        }
        out.Complete = true;
        for (const DavResource& resource : found.Resources) {
            const std::string href = CanonicalPath(resource.Href);
            if (SamePath(href, path_) || resource.Status == 404) continue;
            out.Changed.push_back({href, resource.ETag});
        }
        return {};
    }

    // One session for all calls, so its connection can be used again. It holds a single curl
    // handle, which means that calls on one calendar must not overlap.
    DavSession session_;
    std::string url_;
    std::string path_;
};

// An answer that says nothing of the next address to try (a server without RFC 6764,
// a principal that is not one) lets discovery go on with the address it has.
bool EndsDiscovery(Kind kind) {
    // What ends discovery are failures such as a wrong password, a time-out, a bad certificate or
    // a stop by the user, which trying another address would not cure.
    return kind != Kind::None && kind != Kind::NotFound && kind != Kind::Refused &&
           kind != Kind::Malformed && kind != Kind::Server;
}

// The address the user typed, as a URL: https:// when no scheme is given.
QUrl ServerUrl(const std::string& typed) {
    QString text = QString::fromStdString(typed).trimmed();
    if (!text.contains(QStringLiteral("://"))) text.prepend(QStringLiteral("https://"));
    return QUrl(text, QUrl::StrictMode).adjusted(QUrl::RemoveUserInfo);
}

class Discovery {
public:
    Discovery(const CalDavAccount& account, const std::function<bool()>& keepGoing,
              const DavLimits& limits)
        : session_(account, keepGoing, limits) {}

    CalendarDiscovery run(const std::string& typed) {
        CalendarDiscovery result;
        const QUrl server = ServerUrl(typed);
        if (!server.isValid() || !IsWebScheme(server.scheme()) || server.host().isEmpty()) {
            result.Error = {Kind::Network, 0, "not a server address: " + session_.scrub(typed)};
            return result;
        }
        const std::string given = server.toEncoded().toStdString();
        result.Error = discover(server, given, result.Calendars);
        if (result.Error.kind == Kind::Certificate ||
            result.Error.kind == Kind::CertificateChanged) {
            // The failed transfer keeps no certificate, so it is read in a handshake of its own. A
            // changed key is offered in the same way as an unknown certificate, for the user to
            // compare.
            session_.offeredCertificate(given, result.OfferedCertificate,
                                        result.OfferedFingerprint);
        }
        result.Error.detail = session_.scrub(result.Error.detail);
        return result;
    }

private:
    RemoteError discover(const QUrl& server, const std::string& given,
                         std::vector<CalendarInfo>& calendars) {
        std::string principal;
        // `base` is the address that hrefs of the last answer are relative to; findPrincipal()
        // moves it along when a redirect was followed.
        std::string base = given;
        if (server.path().isEmpty() || server.path() == u"/") {
            // RFC 6764: the server says where its CalDAV lives; without that, the root.
            const std::string wellKnown =
                server.resolved(QUrl(QStringLiteral("/.well-known/caldav")))
                    .toEncoded()
                    .toStdString();
            if (RemoteError error = findPrincipal(wellKnown, base, principal);
                EndsDiscovery(error.kind)) {
                return error;
            }
        }
        if (principal.empty()) {
            // The well-known address may have answered without naming a principal and left its own
            // address in `base`, so this starts again from what the user gave.
            base = given;
            if (RemoteError error = findPrincipal(given, base, principal);
                EndsDiscovery(error.kind)) {
                return error;
            }
        }
        // Without a principal, the address given is taken for one, then for the home.
        const std::string principalUrl = principal.empty() ? base : Absolute(base, principal);
        std::string home;
        DavMultistatus found;
        DavAnswer answer;
        if (RemoteError error = propfind(principalUrl, "0", "<C:calendar-home-set/>", answer);
            error.failed()) {
            return error;
        }
        // An unreadable 207 is no error here, nor is a status such as 404 or 500: `home` stays
        // empty and the address itself is searched. A 401 or 403 does end the search.
        if (answer.status == 207 &&
            ReadAnswer(answer, "calendar-home-set", found).kind == Kind::None) {
            for (const DavResource& resource : found.Resources) {
                if (!resource.CalendarHomeHref.empty()) home = resource.CalendarHomeHref;
            }
        } else if (RemoteError error = StatusError(answer, "PROPFIND calendar-home-set");
                   answer.status != 207 && EndsDiscovery(error.kind)) {
            return error;
        }
        // Resolved against answer.url and not principalUrl, because after a redirect a relative
        // href belongs to the address that answered.
        const std::string homeUrl = home.empty() ? answer.url : Absolute(answer.url, home);
        // Depth 1 returns the address itself as well as its children, so a calendar is also found
        // when the search fell back to the calendar's own address.
        if (RemoteError error = propfind(homeUrl, "1",
                                         "<D:resourcetype/><D:displayname/>"
                                         "<C:supported-calendar-component-set/>",
                                         answer);
            error.failed()) {
            return error;
        }
        if (RemoteError error = ReadAnswer(answer, "PROPFIND calendars", found); error.failed()) {
            return error;
        }
        for (const DavResource& resource : found.Resources) {
            // A calendar that does not tell its components is kept; one that lists them without
            // events, such as a pure task list, is left out.
            if (!resource.IsCalendar || (resource.HasComponentSet && !resource.HoldsEvents)) {
                continue;
            }
            CalendarInfo info;
            info.Url = Absolute(answer.url, resource.Href);
            info.Name = resource.DisplayName;
            if (info.Name.empty()) {
                // path() decodes, so /cal/my%20work/ loses its last slash and gives the name "my
                // work".
                QString path = QUrl(QString::fromStdString(info.Url)).path();
                while (path.endsWith(u'/')) path.chop(1);
                info.Name = path.mid(path.lastIndexOf(u'/') + 1).toStdString();
            }
            calendars.push_back(std::move(info));
        }
        return {};
    }

    RemoteError propfind(const std::string& url, const std::string& depth, const std::string& props,
                         DavAnswer& answer) {
        return session_.perform("PROPFIND", url, {kXmlType, "Depth: " + depth}, PropfindBody(props),
                                answer);
    }

    // The principal's href at `url` (after its redirects, into `base`); the error says
    // why not, with the status when one came.
    RemoteError findPrincipal(const std::string& url, std::string& base, std::string& principal) {
        DavAnswer answer;
        if (RemoteError error = propfind(url, "0", "<D:current-user-principal/>", answer);
            error.failed()) {
            return error;
        }
        DavMultistatus found;
        if (RemoteError error = ReadAnswer(answer, "PROPFIND current-user-principal", found);
            error.failed()) {
            return error;
        }
        // Set only on success: after a failure `base` still holds what the caller put there.
        base = answer.url;
        for (const DavResource& resource : found.Resources) {
            if (!resource.PrincipalHref.empty()) principal = resource.PrincipalHref;
        }
        return {};
    }

    DavSession session_;
};

}  // namespace

CalendarDiscovery DiscoverCalendars(const CalDavAccount& account,
                                    const std::function<bool()>& keepGoing,
                                    const DavLimits& limits) {
    return Discovery(account, keepGoing, limits).run(account.Server);
}

std::unique_ptr<CalendarServer> OpenCalendar(const CalDavAccount& account,
                                             const std::string& calendarUrl,
                                             const std::function<bool()>& keepGoing,
                                             const DavLimits& limits) {
    // The session keeps its own copies of the account and of `keepGoing`, but whatever `keepGoing`
    // refers to must live as long as the calendar.
    return std::make_unique<CalDavCalendar>(account, calendarUrl, keepGoing, limits);
}

CalendarDiscovery DiscoverCalendars(const CalDavAccount& account,
                                    const std::function<bool()>& keepGoing) {
    return DiscoverCalendars(account, keepGoing, DavLimits{});
}

std::unique_ptr<CalendarServer> OpenCalendar(const CalDavAccount& account,
                                             const std::string& calendarUrl,
                                             const std::function<bool()>& keepGoing) {
    return OpenCalendar(account, calendarUrl, keepGoing, DavLimits{});
}

}  // namespace quillot
