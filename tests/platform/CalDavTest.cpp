// The CalDAV client against Debian's Radicale, started by the test: discovery, the
// certificate a user accepts, the changes since a token, and writes that only land over
// the version the caller saw.

#include <QTest>
#include <algorithm>
#include <set>

#include "platform/CalDav.h"
#include "platform/DavSession.h"
#include "tests/platform/RadicaleServer.h"

namespace quillot {

namespace {

using Kind = RemoteError::Kind;
using testing::RadicaleServer;

// The value of the enumerator is the index into the table, so the names must stand in the order in
// which RemoteError::Kind declares its values. Adding or moving a kind there needs the same change
// here, or failure messages name the wrong kind.
const char* Name(Kind kind) {
    static const char* const kNames[] = {"None",
                                         "Network",
                                         "Timeout",
                                         "Certificate",
                                         "CertificateChanged",
                                         "InsecurePassword",
                                         "Auth",
                                         "NotFound",
                                         "Conflict",
                                         "Server",
                                         "Refused",
                                         "TooLarge",
                                         "Malformed",
                                         "Stopped"};
    return kNames[static_cast<int>(kind)];
}

// The call once: QVERIFY2 evaluates its message whether or not the check passes.
#define EXPECT_KIND(call, expected)                                         \
    do {                                                                    \
        const RemoteError error_ = (call);                                  \
        QVERIFY2(error_.kind == (expected),                                 \
                 qPrintable(QStringLiteral("%1 (%2), expected %3")          \
                                .arg(QLatin1String(Name(error_.kind)),      \
                                     QString::fromStdString(error_.detail), \
                                     QLatin1String(Name(expected)))));      \
    } while (false)

// The members are filled by position, so this order has to follow the declaration of
// CalDavAccount. The account starts with no accepted certificate; the certificate test fills that
// in later.
CalDavAccount AccountOf(const RadicaleServer& server, const QString& address) {
    return {
        address.toStdString(), server.user().toStdString(), server.password().toStdString(), {}};
}

// A set makes the comparisons independent of the order in which the server lists events. An href
// listed twice would count once here, so a test that cares about the count checks the size of the
// list itself.
std::set<std::string> HrefsOf(const std::vector<RemoteVersion>& versions) {
    std::set<std::string> hrefs;
    for (const RemoteVersion& version : versions) hrefs.insert(version.Href);
    return hrefs;
}

// Everything after the last slash: "/user/cal/a.ics" gives "a.ics". Without a slash, rfind gives
// npos, adding 1 wraps to 0, and the whole string comes back.
std::string FileOf(const std::string& href) {
    return href.substr(href.rfind('/') + 1);
}

}  // namespace

// Qt Test runs each private slot as a test of its own. Every slot starts its own RadicaleServer,
// so no calendar, token or certificate carries over from one test to another. The checks return
// from the slot when they fail, which lets later steps rely on earlier ones.
class CalDavTest : public QObject {
    Q_OBJECT

private slots:
    // Makes three calendars and expects two: the one for tasks must be left out, while the one
    // without a name must stay.
    void discoveryFindsTheCalendarsThatHoldEvents() {
        RadicaleServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        // The name mixes Chinese with characters that XML has to escape, so it only comes back
        // equal if it is escaped on the way in and unescaped on the way out.
        const QString events =
            server.makeCalendar(QStringLiteral("work"), QStringLiteral("工作 & <提醒>"));
        QVERIFY2(!events.isEmpty(), qPrintable(server.error()));
        // A calendar of tasks only, and one without a name.
        const QByteArray tasks =
            "<?xml version=\"1.0\"?><C:mkcalendar xmlns:D=\"DAV:\" "
            "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop><D:displayname>Tasks"
            "</D:displayname><C:supported-calendar-component-set><C:comp name=\"VTODO\"/>"
            "</C:supported-calendar-component-set></D:prop></D:set></C:mkcalendar>";
        // The status is checked so that the absence of this calendar below is down to discovery
        // and not to a calendar that was never made.
        QCOMPARE(server.request("MKCALENDAR", server.userPath() + QStringLiteral("tasks/"), tasks)
                     .status,
                 201);
        // Sent without a body, so the calendar declares neither a name nor the components it
        // holds. Discovery must still count it as one that takes events.
        QCOMPARE(server.request("MKCALENDAR", server.userPath() + QStringLiteral("plain/")).status,
                 201);

        // From the root (RFC 6764) and from a path given.
        for (const QString& address : {server.base(), server.base() + server.userPath()}) {
            // Both starting addresses have to lead to the same calendars with the same absolute
            // URLs, since `expected` does not depend on the address.
            const CalendarDiscovery found = DiscoverCalendars(AccountOf(server, address));
            EXPECT_KIND(found.Error, Kind::None);
            std::map<std::string, std::string> names;
            for (const CalendarInfo& calendar : found.Calendars)
                names[calendar.Url] = calendar.Name;
            // Radicale names a calendar without a display name by its path.
            const std::map<std::string, std::string> expected{
                {events.toStdString(), "工作 & <提醒>"},
                {(server.base() + server.userPath() + QStringLiteral("plain/")).toStdString(),
                 "quillot/plain"}};
            // Comparing whole maps catches an extra calendar as well as a missing one; the tasks
            // calendar would show up here as a third entry.
            QCOMPARE(names, expected);
        }
    }

    // An account that has no calendars is a success with nothing in it, which a caller must be
    // able to tell from a failed discovery.
    void discoveryOfNoCalendarIsAnEmptyList() {
        RadicaleServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        const CalendarDiscovery found = DiscoverCalendars(AccountOf(server, server.base()));
        EXPECT_KIND(found.Error, Kind::None);
        QVERIFY(found.Calendars.empty());
    }

    void discoveryErrorsSayWhatWentWrong() {
        RadicaleServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        // With a calendar in place, the empty list that the wrong password gives below cannot
        // simply mean that the account has none.
        QVERIFY(!server.makeCalendar(QStringLiteral("cal"), QStringLiteral("cal")).isEmpty());

        CalDavAccount wrongPassword = AccountOf(server, server.base());
        wrongPassword.Password = "not-the-password";
        const CalendarDiscovery refused = DiscoverCalendars(wrongPassword);
        EXPECT_KIND(refused.Error, Kind::Auth);
        QVERIFY(refused.Calendars.empty());

        // Plain http with a password is fine to this machine, never elsewhere; the name
        // cannot be resolved, so any other answer than InsecurePassword means a try.
        CalDavAccount elsewhere = AccountOf(server, QStringLiteral("http://caldav.invalid/"));
        EXPECT_KIND(DiscoverCalendars(elsewhere).Error, Kind::InsecurePassword);
        // The same rule holds for a calendar opened directly. OpenCalendar still gives an object
        // to call; the error comes out of the operation on it.
        EXPECT_KIND(OpenCalendar(elsewhere, "http://caldav.invalid/cal/")->remove("/cal/a.ics", {}),
                    Kind::InsecurePassword);
        // With no password there is nothing to expose, so plain http is tried and fails on the
        // name lookup. This is the counterpart that shows the two errors above came from the
        // password and not from the address.
        elsewhere.Password.clear();
        EXPECT_KIND(DiscoverCalendars(elsewhere).Error, Kind::Network);

        // The address stays the same but nothing answers there any more, so the failure has to be
        // Network and not Auth.
        server.stop();
        const CalendarDiscovery stopped = DiscoverCalendars(AccountOf(server, server.base()));
        EXPECT_KIND(stopped.Error, Kind::Network);
        // Error details must not quote the account's password. The `stopped` attempt was made with
        // the very password that is searched for here.
        for (const RemoteError& error : {refused.Error, stopped.Error}) {
            QVERIFY(error.detail.find(server.password().toStdString()) == std::string::npos);
        }
    }

    // Walks through the whole life of a pin: refused with an offer, accepted by storing the offer,
    // then refused again when the server's certificate changes.
    void aSelfSignedCertificateIsOfferedThenPinned() {
        RadicaleServer server(RadicaleServer::Transport::Https);
        QVERIFY2(server.start(), qPrintable(server.error()));
        const QString calendar = server.makeCalendar(QStringLiteral("cal"), QStringLiteral("日历"));
        QVERIFY(!calendar.isEmpty());
        // Typed without a scheme: https.
        CalDavAccount account =
            AccountOf(server, QStringLiteral("127.0.0.1:%1").arg(server.port()));

        const CalendarDiscovery untrusted = DiscoverCalendars(account);
        EXPECT_KIND(untrusted.Error, Kind::Certificate);
        // The fingerprint offered must be the one the server reports for its own certificate, so
        // that a user can compare the two.
        QCOMPARE(QString::fromStdString(untrusted.OfferedFingerprint), server.fingerprint());
        // rfind with position 0 can only match at the very start, so this is a test for the
        // prefix.
        QVERIFY(untrusted.OfferedCertificate.rfind("sha256//", 0) == 0);
        // An open calendar refuses in the same way as discovery, so a write cannot get past a
        // certificate nobody has accepted.
        EXPECT_KIND(OpenCalendar(account, calendar.toStdString())->remove("/x.ics", {}),
                    Kind::Certificate);

        // Accepting means copying the offered value unchanged into the account. Every later call
        // with this account is held to it.
        account.Certificate = untrusted.OfferedCertificate;
        const CalendarDiscovery accepted = DiscoverCalendars(account);
        EXPECT_KIND(accepted.Error, Kind::None);
        QCOMPARE(accepted.Calendars.size(), std::size_t(1));
        QCOMPARE(accepted.Calendars[0].Url, calendar.toStdString());
        QCOMPARE(accepted.Calendars[0].Name, std::string("日历"));
        RemoteChanges changes;
        EXPECT_KIND(OpenCalendar(account, calendar.toStdString())->changes({}, changes),
                    Kind::None);

        // Another certificate with another key on the same server.
        server.stop();
        // Made while the server is down, so that the restart presents the new certificate. The
        // account still holds the value accepted for the old one.
        QVERIFY(server.makeNewCertificate());
        QVERIFY2(server.start(), qPrintable(server.error()));
        const CalendarDiscovery changed = DiscoverCalendars(account);
        // The account has accepted a certificate before, so a mismatch is reported as
        // CertificateChanged and not as the plain Certificate of a first meeting. A new offer
        // comes with it, and it must differ from the stored value.
        EXPECT_KIND(changed.Error, Kind::CertificateChanged);
        QCOMPARE(QString::fromStdString(changed.OfferedFingerprint), server.fingerprint());
        QVERIFY(changed.OfferedCertificate != account.Certificate);
        EXPECT_KIND(OpenCalendar(account, calendar.toStdString())->changes({}, changes),
                    Kind::CertificateChanged);
    }

    // One RemoteChanges object is passed to every call, so each call has to replace what the
    // previous one left: Complete must fall back to false, and Removed must be empty again at the
    // end.
    void changesAreCompleteThenSinceTheToken() {
        RadicaleServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        const QString url = server.makeCalendar(QStringLiteral("cal"), QStringLiteral("cal"));
        const auto calendar = OpenCalendar(AccountOf(server, server.base()), url.toStdString());

        RemoteChanges changes;
        // An empty token asks for everything. Complete tells the caller that Changed is the full
        // list, even when that list is empty.
        EXPECT_KIND(calendar->changes({}, changes), Kind::None);
        QVERIFY(changes.Complete);
        QVERIFY(changes.Changed.empty());

        // Written through the server helper and not through `calendar`, so the client learns of
        // these events only by asking.
        for (const char* name : {"a", "b"}) {
            QCOMPARE(server.putEvent(url, QLatin1String(name) + QStringLiteral(".ics"),
                                     QLatin1String(name), QStringLiteral("x")),
                     201);
        }
        EXPECT_KIND(calendar->changes({}, changes), Kind::None);
        QVERIFY(changes.Complete);
        QVERIFY(!changes.Token.empty());
        // Hrefs are paths on the server, without scheme, host or port, so the expected ones are
        // built from the path of the calendar's URL, which ends in a slash.
        const std::string prefix = QUrl(url).path().toStdString();
        QCOMPARE(HrefsOf(changes.Changed),
                 (std::set<std::string>{prefix + "a.ics", prefix + "b.ics"}));
        // The ETag is what put and remove take as the version seen. An empty one would mean "not
        // there yet" to put, so every listed event needs one.
        for (const RemoteVersion& version : changes.Changed) QVERIFY(!version.ETag.empty());
        // Copied because the next call writes over `changes`.
        const std::string token = changes.Token;

        // Another client adds, changes and deletes.
        QCOMPARE(
            server.putEvent(url, QStringLiteral("c.ics"), QStringLiteral("c"), QStringLiteral("x")),
            201);
        // Radicale answers 201 to overwriting an event too, so the status does not tell a change
        // from an addition.
        QCOMPARE(server.putEvent(url, QStringLiteral("b.ics"), QStringLiteral("b"),
                                 QStringLiteral("changed")),
                 201);
        QCOMPARE(server.request("DELETE", url + QStringLiteral("a.ics")).status, 200);
        // Since the token, c.ics was added, b.ics changed and a.ics deleted. The first two belong
        // in Changed and the last in Removed; a caller must not read this list as the whole
        // calendar.
        EXPECT_KIND(calendar->changes(token, changes), Kind::None);
        QVERIFY(!changes.Complete);
        QCOMPARE(HrefsOf(changes.Changed),
                 (std::set<std::string>{prefix + "b.ics", prefix + "c.ics"}));
        QCOMPARE(changes.Removed, std::vector<std::string>{prefix + "a.ics"});
        // If the token stayed the same, the next call would report these changes again.
        QVERIFY(changes.Token != token);

        // A token the server never gave: the whole calendar again.
        EXPECT_KIND(calendar->changes("http://radicale.org/ns/sync/bogus", changes), Kind::None);
        // An unknown token is no error to the caller. Complete tells it to start over, and a.ics,
        // deleted earlier, shows only by its absence from the list, not in Removed.
        QVERIFY(changes.Complete);
        QCOMPARE(HrefsOf(changes.Changed),
                 (std::set<std::string>{prefix + "b.ics", prefix + "c.ics"}));
        QVERIFY(changes.Removed.empty());
    }

    void writesLandOnlyOverTheVersionSeen() {
        RadicaleServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        const QString url = server.makeCalendar(QStringLiteral("cal"), QStringLiteral("cal"));
        const auto calendar = OpenCalendar(AccountOf(server, server.base()), url.toStdString());
        // Characters a file name must not hold as they are, and some Chinese.
        const std::string uid = "a b:c@d%e+提醒";
        // The href is derived from the UID by the client; no request has yet told the server about
        // this event.
        const std::string href = calendar->hrefFor(uid);
        // Up to and including its last slash, the href must be the calendar's own path, so the
        // event lands directly in the calendar.
        QCOMPARE(href.substr(0, href.rfind('/') + 1), QUrl(url).path().toStdString());
        // The same UID has to give the same href each time, or a repeated write would create a
        // second event.
        QCOMPARE(href, calendar->hrefFor(uid));
        const std::string file = FileOf(href);
        QVERIFY2(std::all_of(file.begin(), file.end(),
                             [](char c) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold for the bytes of Chinese
                                 // text. The percent sign is allowed, but a space or a raw Chinese
                                 // byte is not.
                                 return std::isalnum(static_cast<unsigned char>(c)) ||
                                        std::string_view("%._-@+:").find(c) !=
                                            std::string_view::npos;
                             }),
                 file.c_str());

        std::string first;
        // The UID stays fixed and only the summary differs, so the text fetched later tells which
        // of the writes landed.
        const auto text = [&uid](const char* summary) {
            return RadicaleServer::EventText(QString::fromStdString(uid), QLatin1String(summary))
                .toStdString();
        };
        // An empty version means that the event must not exist yet. On success `first` receives
        // the ETag of what was written.
        EXPECT_KIND(calendar->put(href, text("one"), {}, first), Kind::None);
        QVERIFY(!first.empty());
        std::string ignored;
        // The same call again must fail, because the event now exists and the caller claims to
        // have seen none.
        EXPECT_KIND(calendar->put(href, text("again"), {}, ignored), Kind::Conflict);
        std::string second;
        // The current ETag permits the overwrite and gives a new one. From here `first` is stale,
        // so the next write that names it has to end in a conflict.
        EXPECT_KIND(calendar->put(href, text("two"), first, second), Kind::None);
        QVERIFY(second != first);
        EXPECT_KIND(calendar->put(href, text("stale"), first, ignored), Kind::Conflict);

        // The href listed is the one written, and the text is the last one that landed.
        RemoteChanges changes;
        EXPECT_KIND(calendar->changes({}, changes), Kind::None);
        QCOMPARE(changes.Changed.size(), std::size_t(1));
        QCOMPARE(changes.Changed[0].Href, href);
        QCOMPARE(changes.Changed[0].ETag, second);
        std::vector<RemoteEvent> events;
        EXPECT_KIND(calendar->fetch({href}, events), Kind::None);
        QCOMPARE(events.size(), std::size_t(1));
        QVERIFY(events[0].Text.find("SUMMARY:two") != std::string::npos);

        // The stale removal comes first, while the event is still there to be protected; after a
        // successful removal it would prove nothing.
        EXPECT_KIND(calendar->remove(href, first), Kind::Conflict);
        EXPECT_KIND(calendar->remove(href, second), Kind::None);
        // Removing an event that is already gone counts as success, since the state the caller
        // wanted has been reached.
        EXPECT_KIND(calendar->remove(href, second), Kind::None);
        EXPECT_KIND(calendar->changes({}, changes), Kind::None);
        QVERIFY(changes.Changed.empty());

        // A UID with a slash, which servers would take for a folder, lands all the same.
        const std::string slashed = calendar->hrefFor("folder/name");
        EXPECT_KIND(calendar->put(slashed,
                                  RadicaleServer::EventText(QStringLiteral("folder/name"),
                                                            QStringLiteral("s"))
                                      .toStdString(),
                                  {}, ignored),
                    Kind::None);
        EXPECT_KIND(calendar->changes({}, changes), Kind::None);
        // One event, listed under exactly the href that hrefFor gave: the slash in the UID has not
        // become a level in the path.
        QCOMPARE(HrefsOf(changes.Changed), std::set<std::string>{slashed});
    }

    void fetchGivesManyEventsAndLeavesOutTheMissing() {
        RadicaleServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        const QString url = server.makeCalendar(QStringLiteral("cal"), QStringLiteral("cal"));
        const auto calendar = OpenCalendar(AccountOf(server, server.base()), url.toStdString());
        std::vector<std::string> hrefs;
        // The files are named after their UIDs, as in "event-7.ics", and the hrefs come from
        // hrefFor. The fetch below finds them only if both ways lead to the same path.
        for (int i = 0; i < 120; ++i) {
            const QString uid = QStringLiteral("event-%1").arg(i);
            QCOMPARE(server.putEvent(url, uid + QStringLiteral(".ics"), uid, uid), 201);
            hrefs.push_back(calendar->hrefFor(uid.toStdString()));
        }
        RemoteChanges changes;
        EXPECT_KIND(calendar->changes({}, changes), Kind::None);
        std::map<std::string, std::string> etags;
        for (const RemoteVersion& version : changes.Changed) etags[version.Href] = version.ETag;
        QCOMPARE(etags.size(), hrefs.size());

        // No such event was ever stored. 121 hrefs go into the fetch, 120 events come out, and the
        // missing one does not turn the call into an error.
        hrefs.push_back(calendar->hrefFor("gone"));
        std::vector<RemoteEvent> events;
        EXPECT_KIND(calendar->fetch(hrefs, events), Kind::None);
        QCOMPARE(events.size(), std::size_t(120));
        for (const RemoteEvent& event : events) {
            // Fetching and listing must agree on the version. An href that was not listed would
            // get a new, empty entry from the map and fail the comparison with a real ETag.
            QCOMPARE(event.ETag, etags[event.Href]);
            // Drops the four characters of ".ics", so "event-7.ics" becomes "event-7".
            const std::string uid = FileOf(event.Href).substr(0, FileOf(event.Href).size() - 4);
            // The line end is part of the search: without it, "UID:event-1" would also be found in
            // the texts of event-10 and event-119.
            QVERIFY2(event.Text.find("UID:" + uid + "\r\n") != std::string::npos, uid.c_str());
        }
    }
};

}  // namespace quillot

// Runs the slots under a QCoreApplication, with no display needed. The .moc file has to be
// included after the class because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(quillot::CalDavTest)
#include "CalDavTest.moc"
