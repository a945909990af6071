// The CalDAV client against hostile and odd local servers: every answer bounded in size,
// time, nesting and redirects, the password in no detail and on no other host, and what
// a server may leave out of its discovery answers.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <future>

#include "platform/CalDav.h"
#include "platform/DavSession.h"
#include "tests/platform/LocalHttpServer.h"

// Lets an Answer be a column of test data. The macro has to stand outside any namespace and before
// the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(quillot::testing::Answer)

namespace quillot {

namespace {

using Kind = RemoteError::Kind;
using testing::Answer;
using testing::LocalHttpServer;

// Made only of letters, digits and a hyphen, which URL encoding leaves alone, so a plain search
// finds it in an encoded address too.
constexpr char kPassword[] = "S3cret-Passw0rd";

// Small bounds, so that each case ends soon; the client's own are larger. curl's speed
// is an average over its last seconds, which hold the request sent and the headers
// taken, so a drip is found too slow some seconds after its low-speed period: the time
// bound is long enough for the low-speed one to be what ends it.
DavLimits SmallLimits() {
    DavLimits limits;
    limits.http.timeLimit = std::chrono::milliseconds(20000);
    limits.http.maxBodyBytes = 1024 * 1024;
    // Three seconds of low speed against twenty in all leave the slow cases time to end by this
    // bound.
    limits.lowSpeedBytes = 16;
    limits.lowSpeedTime = std::chrono::seconds(3);
    return limits;
}

CalDavAccount AccountFor(const QString& address) {
    return {address.toStdString(), "quillot", kPassword, {}};
}

// The blocking call on a thread of its own while this thread's server answers.
template <typename Call>
auto Aside(Call call) {
    // LocalHttpServer answers from this thread's event loop, so a blocking call made here directly
    // would wait for an answer that cannot be sent. The call may capture locals by reference,
    // because this function does not return before it has ended.
    auto future = std::async(std::launch::async, call);
    while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return future.get();
}

// Wraps ready-made response elements, put in unescaped, so they must be well-formed and use the
// prefixes `D` and `C` declared here. With nothing to wrap it is still a valid, empty listing.
Answer Multistatus(const QByteArray& responses) {
    Answer answer = testing::Page(
        "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\" "
        "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">" +
            responses + "</D:multistatus>",
        "application/xml");
    answer.status = 207;
    answer.reason = "Multi-Status";
    return answer;
}

// Works on its own copy of the answer. The reason phrase is meaningless, so a client has to go by
// the number.
Answer WithStatus(Answer answer, int status) {
    answer.status = status;
    answer.reason = "Whatever";
    return answer;
}

// Opens `depth` elements and closes them all, so the text is well-formed and only its depth is at
// fault. At 20000 it is about 500,000 bytes (25 for each level), under the 1 MiB of SmallLimits(),
// so the size bound is not what ends it.
QByteArray Nested(int depth) {
    return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" +
           QByteArray("<D:response>").repeated(depth) +
           QByteArray("</D:response>").repeated(depth) + "</D:multistatus>";
}

// Each entity is ten of the one before: `l1` is 10 times "ha" and `l9` is 10^9 times, some 2 GB
// from less than 1 KB of text. No bound on the bytes received can notice that.
QByteArray BillionLaughs() {
    QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE D:multistatus [<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 10; ++i) {
        xml += "<!ENTITY l" + QByteArray::number(i) + " \"" +
               QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    }
    return xml +
           "]><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>&l9;</D:href>"
           "</D:response></D:multistatus>";
}

}  // namespace

// Runs the real client against a LocalHttpServer on this machine. A test sets the server's Handler
// to choose the answers, opens a calendar or starts a discovery with SmallLimits(), and makes the
// blocking call through Aside() so that the server can answer meanwhile. It then judges two
// things: the RemoteError or data that came back, and the request heads the server kept in Heads,
// which show what was sent, how often and with which credentials.
class CalDavBoundsTest : public QObject {
    Q_OBJECT

private slots:
    void hostileAnswersEndInABoundedError_data() {
        QTest::addColumn<Answer>("answer");
        // The kind travels as an int, since only Answer is declared as a metatype here.
        QTest::addColumn<int>("kind");
        // What the detail says, where the kind alone would not show which bound held.
        QTest::addColumn<QString>("said");
        const auto add = [](const char* name, const Answer& answer, Kind kind,
                            const QString& said = {}) {
            QTest::newRow(name) << answer << static_cast<int>(kind) << said;
        };
        // A chunked body announces no length, so its size can only be found out by counting while
        // it arrives.
        add("endless body", testing::Endless(Answer::Stream::EndlessChunked), Kind::TooLarge);
        add("slow drip", testing::Endless(Answer::Stream::Drip), Kind::Timeout,
            QStringLiteral("too slow"));
        add("endless header", testing::Endless(Answer::Stream::EndlessHeader), Kind::TooLarge);
        Answer silent;
        // Nothing arrives at all, which counts as a speed of zero, so the low-speed bound covers
        // this case as well as the drip.
        silent.silent = true;
        add("no answer", silent, Kind::Timeout, QStringLiteral("too slow"));
        // Points back at the very address that is requested, so following it never gets anywhere.
        add("redirect loop", testing::Redirect("/cal/"), Kind::Refused);
        // 52 bytes repeated 40000 times are about 2 MB, twice the body bound of 1 MiB. The XML
        // itself is valid, so size alone is the reason to stop.
        add("huge XML",
            Multistatus(
                QByteArray("<D:response><D:href>/cal/a.ics</D:href></D:response>").repeated(40000)),
            Kind::TooLarge);
        add("deeply nested XML", WithStatus(testing::Page(Nested(20000), "application/xml"), 207),
            Kind::Malformed);
        add("entity expansion", WithStatus(testing::Page(BillionLaughs(), "application/xml"), 207),
            Kind::Malformed);
        // Small and harmless, but a multistatus declares nothing of its own.
        add("entity declared",
            WithStatus(testing::Page("<?xml version=\"1.0\"?><!DOCTYPE D:multistatus [<!ENTITY e "
                                     "\"/cal/a.ics\">]><D:multistatus xmlns:D=\"DAV:\"><D:response>"
                                     "<D:href>&e;</D:href></D:response></D:multistatus>",
                                     "application/xml"),
                       207),
            Kind::Malformed);
        add("server error", WithStatus(testing::Page("oops"), 503), Kind::Server);
        // The status promises a multistatus but the body is not XML: 207 alone must not pass for
        // success.
        add("multistatus not XML", WithStatus(testing::Page("{\"not\": \"xml\"}"), 207),
            Kind::Malformed);
        // Well-formed XML this time, so only a check of the root element can turn it down.
        add("multistatus of another root",
            WithStatus(testing::Page("<html><body>hi</body></html>", "text/html"), 207),
            Kind::Malformed);
        // A chunk starts with its size in hexadecimal, and `zz` is none, so the transfer breaks
        // before there is a body to parse.
        add("chunked framing broken",
            testing::Raw("HTTP/1.1 207 Multi-Status\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"),
            Kind::Malformed);
    }

    void hostileAnswersEndInABoundedError() {
        QFETCH(Answer, answer);
        QFETCH(int, kind);
        QFETCH(QString, said);
        LocalHttpServer server;
        // Gives the same answer to each request, so trying again or falling back to another method
        // finds nothing better.
        server.Handler = [answer](const QByteArray&) { return answer; };
        const std::string url = (server.Base() + QStringLiteral("/cal/")).toStdString();
        const auto calendar = OpenCalendar(AccountFor(server.Base()), url, {}, SmallLimits());
        QElapsedTimer timer;
        timer.start();
        // Only the error is handed back; whatever was filled into `changes` before the failure is
        // dropped with the lambda.
        const RemoteError error = Aside([&] {
            RemoteChanges changes;
            return calendar->changes({}, changes);
        });
        // Where it would hang, it ends: within the bounds and well short of a minute.
        QVERIFY(timer.elapsed() < 60000);
        QVERIFY2(static_cast<int>(error.kind) == kind, error.detail.c_str());
        QVERIFY(!error.detail.empty());
        QVERIFY2(QString::fromStdString(error.detail).contains(said), error.detail.c_str());
        QVERIFY(error.detail.find(kPassword) == std::string::npos);
        // The requests carried the password (to this machine over http), and stopped.
        QVERIFY(!server.Heads.isEmpty());
        // Holds for each row: neither following redirects nor falling back may turn one call into
        // more than six requests.
        QVERIFY(server.Heads.size() <= 6);
    }

    void stoppingEndsARequestAtOnce() {
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) { return testing::Endless(Answer::Stream::Drip); };
        QElapsedTimer timer;
        timer.start();
        DavLimits limits = SmallLimits();
        // Both time bounds are raised to 120 seconds, twice what the last check allows, so only
        // the stop callback can end the drip in time.
        limits.lowSpeedTime = std::chrono::seconds(120);
        limits.http.timeLimit = std::chrono::milliseconds(120000);
        // The callback returns true to go on and false to stop, here once 1.5 seconds have passed.
        // It only reads the timer, which was started before the second thread exists.
        const auto calendar = OpenCalendar(
            AccountFor(server.Base()), (server.Base() + QStringLiteral("/cal/")).toStdString(),
            [&timer] { return timer.elapsed() < 1500; }, limits);
        const RemoteError error = Aside([&] {
            std::vector<RemoteEvent> events;
            return calendar->fetch({"/cal/a.ics"}, events);
        });
        QCOMPARE(static_cast<int>(error.kind), static_cast<int>(Kind::Stopped));
        QVERIFY(timer.elapsed() < 60000);
    }

    void credentialsStayWithTheirHost() {
        LocalHttpServer other;
        // An empty but valid listing, so that following the redirect ends in success and
        // Kind::None below shows it was followed, not refused.
        other.Handler = [](const QByteArray&) { return Multistatus({}); };
        LocalHttpServer server;
        // "localhost" is another host by name, as a redirect elsewhere would be.
        const QByteArray elsewhere =
            QStringLiteral("http://localhost:%1/cal/").arg(other.Port()).toLatin1();
        server.Handler = [elsewhere](const QByteArray&) { return testing::Redirect(elsewhere); };
        const auto calendar = OpenCalendar(AccountFor(server.Base()),
                                           (server.Base() + QStringLiteral("/cal/")).toStdString(),
                                           {}, SmallLimits());
        const RemoteError error = Aside([&] {
            RemoteChanges changes;
            return calendar->changes({}, changes);
        });
        QCOMPARE(static_cast<int>(error.kind), static_cast<int>(Kind::None));
        QCOMPARE(server.Heads.size(), 1);
        // The first host did get the password; without this, a client that sends no credentials at
        // all would pass the check on the other host.
        QVERIFY(server.Heads[0].contains("Authorization: Basic"));
        // Without a request here the loop below would check nothing and still pass.
        QVERIFY(!other.Heads.isEmpty());
        for (const QByteArray& head : other.Heads) QVERIFY(!head.contains("Authorization"));
    }

    void passwordStaysOutOfEveryDetail() {
        // With nobody listening the connection fails at once, so the error detail comes from the
        // connection itself and may well quote the address.
        const quint16 closed = testing::ClosedPort();
        const QString withUserInfo = QStringLiteral("http://quillot:%1@127.0.0.1:%2/")
                                         .arg(QLatin1String(kPassword))
                                         .arg(closed);
        // The password stands in the user part of the first address and in the path of the third;
        // in the second it is only in the account. Names under `.invalid` are reserved never to
        // resolve, so the third fails at the name lookup.
        for (const QString& address :
             {withUserInfo, QStringLiteral("http://127.0.0.1:%1/").arg(closed),
              QStringLiteral("http://caldav.invalid/%1/").arg(QLatin1String(kPassword))}) {
            // Called directly, without Aside(), as no server of this thread has to answer.
            const CalendarDiscovery found =
                DiscoverCalendars(AccountFor(address), {}, SmallLimits());
            QVERIFY(found.Error.failed());
            QVERIFY(!found.Error.detail.empty());
            QVERIFY2(found.Error.detail.find(kPassword) == std::string::npos,
                     found.Error.detail.c_str());
        }
    }

    void withoutSyncCollectionEveryEventIsListed() {
        LocalHttpServer server;
        const QByteArray base = server.Base().toLatin1();
        server.Handler = [&server, base](const QByteArray&) {
            // The handler is given only the target, so the method is read from the newest recorded
            // head. Refusing REPORT leaves the client the plain listing by PROPFIND.
            if (server.Heads.last().startsWith("REPORT")) {
                return WithStatus(testing::Page("no such report"), 405);
            }
            const auto event = [](const QByteArray& href, const QByteArray& etag) {
                return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:getetag>" +
                       etag +
                       "</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                       "</D:response>";
            };
            // The first response is the collection itself and must not be counted as an event. The
            // other two write their addresses differently, one with `%40` for `@`, one absolute
            // with `%2e` for the dot; both must come out as plain decoded paths.
            return Multistatus(event("/cal/", "\"c\"") + event("/cal/a%40b.ics", "\"1\"") +
                               event(base + "/cal/c%2eics", "\"2\""));
        };
        // The address lacks its final slash, yet the answers speak of `/cal/`: the client has to
        // treat the two as the same collection.
        const auto calendar =
            OpenCalendar(AccountFor(server.Base()),
                         (server.Base() + QStringLiteral("/cal")).toStdString(), {}, SmallLimits());
        // The first round brings a token and the other two none; all three must give the same full
        // listing.
        for (const char* token : {"a token", "", ""}) {
            const RemoteChanges changes = Aside([&] {
                RemoteChanges out;
                const RemoteError error = calendar->changes(token, out);
                // A failure becomes a default RemoteChanges, whose empty list then fails the size
                // check below.
                return error.failed() ? RemoteChanges{} : out;
            });
            QVERIFY(changes.Complete);
            // A listing without sync-collection yields no token, so the caller has nothing to ask
            // for differences with next time.
            QVERIFY(changes.Token.empty());
            QCOMPARE(changes.Changed.size(), std::size_t(2));
            QCOMPARE(changes.Changed[0].Href, std::string("/cal/a@b.ics"));
            QCOMPARE(changes.Changed[0].ETag, std::string("\"1\""));
            QCOMPARE(changes.Changed[1].Href, std::string("/cal/c.ics"));
            // The address made from an event's name has to equal the decoded one from the listing,
            // or the same event would be taken for two.
            QCOMPARE(calendar->hrefFor("a@b"), changes.Changed[0].Href);
        }
        // Once refused, with the token and without, the REPORT is not asked again: three
        // requests for the first listing, one PROPFIND for each after it.
        const auto reports =
            std::count_if(server.Heads.begin(), server.Heads.end(),
                          [](const QByteArray& head) { return head.startsWith("REPORT"); });
        QCOMPARE(reports, 2);
        QCOMPARE(server.Heads.size(), 5);
    }

    void discoveryTakesWhatTheServerLeavesOut() {
        LocalHttpServer server;
        const QByteArray base = server.Base().toLatin1();
        // Plays discovery step by step: `/` names the principal, the principal names the calendar
        // home, and the home lists what is in it. A client that skips a step or asks elsewhere
        // gets the 404 at the end.
        server.Handler = [base](const QByteArray& target) {
            if (target == "/") {
                return Multistatus(
                    "<D:response><D:href>/</D:href><D:propstat><D:prop><D:current-user-principal>"
                    "<D:href>/principals/me/</D:href></D:current-user-principal></D:prop>"
                    "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
            }
            if (target == "/principals/me/") {
                return Multistatus(
                    "<D:response><D:href>/principals/me/</D:href><D:propstat><D:prop>"
                    "<C:calendar-home-set><D:href>/dav/me/</D:href></C:calendar-home-set>"
                    "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
            }
            if (target == "/dav/me/") {
                // Builds one calendar, always with a second propstat that reports an empty
                // displayname as 404. That one must be ignored: for `both` it must not replace the
                // name given under 200.
                const auto calendar = [](const QByteArray& href, const QByteArray& props) {
                    return "<D:response><D:href>" + href +
                           "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
                           "<C:calendar/></D:resourcetype>" +
                           props +
                           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                           "<D:propstat><D:prop><D:displayname/></D:prop>"
                           "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>";
                };
                // Four entries, of which two should remain. The home is a plain collection and no
                // calendar, and `tasks` takes only VTODO. The first calendar does not say which
                // components it takes and is kept; `both` includes VEVENT.
                return Multistatus(
                    "<D:response><D:href>/dav/me/</D:href><D:propstat><D:prop><D:resourcetype>"
                    "<D:collection/></D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK"
                    "</D:status></D:propstat></D:response>" +
                    calendar(base + "/dav/me/%E5%AE%B6/", {}) +
                    calendar("/dav/me/tasks/",
                             "<C:supported-calendar-component-set><C:comp name=\"VTODO\"/>"
                             "</C:supported-calendar-component-set>") +
                    calendar("/dav/me/both/",
                             "<C:supported-calendar-component-set><C:comp name=\"VTODO\"/>"
                             "<C:comp name=\"VEVENT\"/></C:supported-calendar-component-set>"
                             "<D:displayname>Both</D:displayname>"));
            }
            // No RFC 6764 here.
            return WithStatus(testing::Page("no"), 404);
        };
        const CalendarDiscovery found =
            Aside([&] { return DiscoverCalendars(AccountFor(server.Base()), {}, SmallLimits()); });
        QCOMPARE(static_cast<int>(found.Error.kind), static_cast<int>(Kind::None));
        QCOMPARE(found.Calendars.size(), std::size_t(2));
        // Addresses come back absolute and still percent-encoded, whether the server sent them
        // whole, as here, or as a bare path like `/dav/me/both/`.
        QCOMPARE(found.Calendars[0].Url, (base + "/dav/me/%E5%AE%B6/").toStdString());
        // No name was given, so the last part of the path serves, decoded as UTF-8: `%E5%AE%B6` is
        // 家.
        QCOMPARE(found.Calendars[0].Name, std::string("家"));
        QCOMPARE(found.Calendars[1].Url, (base + "/dav/me/both/").toStdString());
        QCOMPARE(found.Calendars[1].Name, std::string("Both"));
    }
};

}  // namespace quillot

// Creates the QCoreApplication whose events Aside() processes; without it the local servers would
// not answer.
QTEST_GUILESS_MAIN(quillot::CalDavBoundsTest)
#include "CalDavBoundsTest.moc"
