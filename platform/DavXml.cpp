/*
 * Turns a WebDAV multistatus document into plain resources in one forward pass over its XML
 * tokens. A stack of open elements gives each tag its parent, and the pair decides what a value
 * means. Properties gather in a scratch resource for the current propstat and reach the response's
 * resource only at the propstat's end tag, when its status is known to be 2xx. The response's own
 * end tag then appends that resource to the result. Elements read as text are consumed whole and
 * never enter the stack.
 */
#include "platform/DavXml.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <vector>

namespace quillot {

namespace {

// Deeper than any answer of ours goes (multistatus/response/propstat/prop/x/href).
constexpr int kMaxDepth = 32;

// Other covers every unknown element. It goes on the stack like the rest, so a known name inside
// an unknown element is not taken for a child of the known one further out.
enum class Tag {
    Other,
    Multistatus,
    Response,
    Href,
    Status,
    Propstat,
    Prop,
    GetETag,
    DisplayName,
    ResourceType,
    Calendar,
    CalendarData,
    CurrentUserPrincipal,
    CalendarHomeSet,
    ComponentSet,
    Comp,
    SyncToken,
};

// Compares the namespace URI, not the prefix, so "D:href" and an unprefixed "href" are the same
// tag when both are bound to "DAV:". A "calendar" in "DAV:" is Other, since that name counts only
// in the CalDAV namespace.
Tag TagOf(const QXmlStreamReader& reader) {
    const QStringView name = reader.name();
    if (reader.namespaceUri() == u"DAV:") {
        if (name == u"multistatus") return Tag::Multistatus;
        if (name == u"response") return Tag::Response;
        if (name == u"href") return Tag::Href;
        if (name == u"status") return Tag::Status;
        if (name == u"propstat") return Tag::Propstat;
        if (name == u"prop") return Tag::Prop;
        if (name == u"getetag") return Tag::GetETag;
        if (name == u"displayname") return Tag::DisplayName;
        if (name == u"resourcetype") return Tag::ResourceType;
        if (name == u"current-user-principal") return Tag::CurrentUserPrincipal;
        if (name == u"sync-token") return Tag::SyncToken;
    } else if (reader.namespaceUri() == u"urn:ietf:params:xml:ns:caldav") {
        if (name == u"calendar") return Tag::Calendar;
        if (name == u"calendar-data") return Tag::CalendarData;
        if (name == u"calendar-home-set") return Tag::CalendarHomeSet;
        if (name == u"supported-calendar-component-set") return Tag::ComponentSet;
        if (name == u"comp") return Tag::Comp;
    }
    return Tag::Other;
}

// A response may spread its properties over several propstats. Empty strings leave what an earlier
// one gave, a later non-empty value wins, and a flag once set stays set.
void Merge(const DavResource& found, DavResource& into) {
    const auto take = [](const std::string& from, std::string& to) {
        if (!from.empty()) to = from;
    };
    take(found.ETag, into.ETag);
    take(found.DisplayName, into.DisplayName);
    take(found.CalendarData, into.CalendarData);
    take(found.PrincipalHref, into.PrincipalHref);
    take(found.CalendarHomeHref, into.CalendarHomeHref);
    into.IsCalendar = into.IsCalendar || found.IsCalendar;
    into.HasComponentSet = into.HasComponentSet || found.HasComponentSet;
    into.HoldsEvents = into.HoldsEvents || found.HoldsEvents;
}

}  // namespace

int StatusOfLine(std::string_view line) {
    const std::size_t space = line.find(' ');
    // Three characters must follow the first space. In "HTTP/1.1 404" the space is at 8, so at
    // least 12 characters are needed and the digits are at 9 to 11.
    if (line.substr(0, 5) != "HTTP/" || space == std::string_view::npos ||
        line.size() < space + 4) {
        return 0;
    }
    int status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

bool ReadMultistatus(std::string_view xml, DavMultistatus& out, std::string& error) {
    // Clears earlier results at once. After a failure `out` can still hold the responses read
    // before it, so the return value decides whether to use it.
    out = DavMultistatus{};
    // The byte array borrows the caller's memory without copying, so `xml` must stay alive and
    // unchanged during the call.
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), qsizetype(xml.size())));
    std::vector<Tag> open;
    DavResource resource;
    DavResource found;  // the current propstat's
    int propstatStatus = 0;
    const auto parent = [&open] { return open.empty() ? Tag::Other : open.back(); };
    // Reads up to and including the element's end tag, so a case that calls this must `continue`
    // past the push below, or the stack would keep a tag whose end never comes. A child element
    // inside raises a reader error, which ends the loop.
    const auto text = [&reader] {
        return reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement)
            .trimmed()
            .toStdString();
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
                // What could declare entities (expanding ones, or from outside) has no
                // place in a multistatus.
                error = "a document type declaration in the answer";
                return false;
            case QXmlStreamReader::EntityReference:
                error = "an entity reference in the answer";
                return false;
            case QXmlStreamReader::StartElement: {
                const Tag tag = TagOf(reader);
                if (open.empty() && tag != Tag::Multistatus) {
                    error = "not a multistatus answer";
                    return false;
                }
                // Tested before the push: with 32 elements open, the next start tag is refused.
                if (int(open.size()) >= kMaxDepth) {
                    error = "XML nested too deeply";
                    return false;
                }
                const Tag above = parent();
                switch (tag) {
                    case Tag::Href:
                        if (above == Tag::Response) {
                            resource.Href = text();
                        } else if (above == Tag::CurrentUserPrincipal) {
                            found.PrincipalHref = text();
                        } else if (above == Tag::CalendarHomeSet) {
                            const std::string href = text();
                            // The first non-empty href is kept when the set lists several; the
                            // others are still read, to move the reader past them.
                            if (found.CalendarHomeHref.empty()) found.CalendarHomeHref = href;
                        } else {
                            // Leaves only the inner switch, so an href in any other place is
                            // pushed as an ordinary element.
                            break;
                        }
                        continue;
                    case Tag::Status:
                        if (above == Tag::Response) {
                            resource.Status = StatusOfLine(text());
                        } else if (above == Tag::Propstat) {
                            // The status may stand before or after the prop element, as the merge
                            // waits for the propstat's end.
                            propstatStatus = StatusOfLine(text());
                        } else {
                            break;
                        }
                        continue;
                    case Tag::GetETag:
                    case Tag::DisplayName:
                    case Tag::CalendarData:
                        if (above != Tag::Prop) break;
                        (tag == Tag::GetETag       ? found.ETag
                         : tag == Tag::DisplayName ? found.DisplayName
                                                   : found.CalendarData) = text();
                        continue;
                    case Tag::SyncToken:
                        // A sync-token inside a prop is a property of one resource, not the token
                        // of the whole answer.
                        if (above != Tag::Multistatus) break;
                        out.SyncToken = text();
                        continue;
                    case Tag::Response:
                        resource = DavResource{};
                        break;
                    case Tag::Propstat:
                        // Starts each propstat afresh, so values from a 404 one cannot reach the
                        // next. Without a status line it stays 0 and nothing is merged.
                        found = DavResource{};
                        propstatStatus = 0;
                        break;
                    case Tag::Calendar:
                        found.IsCalendar = found.IsCalendar || above == Tag::ResourceType;
                        break;
                    case Tag::ComponentSet:
                        found.HasComponentSet = found.HasComponentSet || above == Tag::Prop;
                        break;
                    case Tag::Comp:
                        // A set naming only VTODO leaves HasComponentSet true and HoldsEvents
                        // false, which differs from no set given.
                        found.HoldsEvents = found.HoldsEvents ||
                                            (above == Tag::ComponentSet &&
                                             reader.attributes()
                                                     .value(QLatin1String("name"))
                                                     .compare(u"VEVENT", Qt::CaseInsensitive) == 0);
                        break;
                    default:
                        break;
                }
                open.push_back(tag);
                break;
            }
            case QXmlStreamReader::EndElement: {
                if (open.empty()) break;
                const Tag tag = open.back();
                open.pop_back();
                // Integer division keeps the class: 200 and 207 give 2, 404 gives 4.
                if (tag == Tag::Propstat && propstatStatus / 100 == 2) Merge(found, resource);
                // The tag is already popped, so parent() is now the element around the response.
                if (tag == Tag::Response && parent() == Tag::Multistatus) {
                    out.Resources.push_back(std::move(resource));
                    resource = DavResource{};
                }
                break;
            }
            default:
                break;
        }
        if (reader.hasError()) break;
    }
    // Malformed or cut-off XML fails the whole answer, even after complete responses.
    if (reader.hasError()) {
        error = "XML: " + reader.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace quillot
