// HttpFetch against servers on 127.0.0.1: which addresses count as this machine's or
// its network's, and which redirects are followed. Whether the first address is
// private is decided by the address connected to; a test that needs a "public" first
// server says that its port is one.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QHostAddress>
#include <QTest>
#include <cstring>
#include <optional>

#include "LocalHttpServer.h"
#include "platform/HttpFetch.h"

using namespace quillot;
using namespace quillot::testing;
using namespace Qt::StringLiterals;

namespace {

// The address as curl would hand it to us.
std::optional<sockaddr_storage> SocketAddress(const QByteArray& text) {
    // Both views point into the same zeroed storage, so a parsed address keeps port 0. The family
    // is written only after a parse succeeds.
    sockaddr_storage storage{};
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, text.constData(), &in->sin_addr) == 1) {
        in->sin_family = AF_INET;
        return storage;
    }
    if (inet_pton(AF_INET6, text.constData(), &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        return storage;
    }
    return std::nullopt;
}

// Takes an IPv4 or IPv6 address; whatever is not AF_INET is read as IPv6. Copying into a typed
// local avoids reading through a cast pointer, and ntohs turns the network-order port into the
// form LocalHttpServer::Port() gives.
quint16 PortOf(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        return ntohs(in.sin_port);
    }
    sockaddr_in6 in6{};
    std::memcpy(&in6, address, sizeof in6);
    return ntohs(in6.sin6_port);
}

// Fetches `url` on this thread and waits for its one result.
std::optional<HttpResult> Fetch(const QUrl& url, std::optional<quint16> publicPort = std::nullopt) {
    // Declared before the fetch, whose callback holds references to both, so that they are
    // destroyed after it.
    std::optional<HttpResult> result;
    int results = 0;
    HttpFetch fetch(url, "text/html", HttpLimits{}, [&](const HttpResult& answer) {
        result = answer;
        ++results;
    });
    // Both servers sit on loopback, so the port tells them apart: an address with publicPort
    // counts as public, and any other still gets the real classification. The replacement has to
    // be in place before start().
    if (publicPort) {
        fetch.setPrivateAddressTest([port = *publicPort](const sockaddr* address) {
            return PortOf(address) != port && IsPrivateAddress(address);
        });
    }
    fetch.start();
    // qWaitFor runs this thread's event loop, which the local servers also need in order to
    // answer. A fetch without a result after 20 seconds gives nullopt.
    if (!QTest::qWaitFor([&] { return results > 0; }, 20000)) return std::nullopt;
    // The loop runs a little longer so that a second callback would be counted; two results also
    // give nullopt, which fails the caller's QVERIFY.
    QTest::qWait(50);
    if (results != 1) return std::nullopt;
    return result;
}

// Served by the target of a redirect, so finding it in a result shows that the redirect was
// followed.
const QByteArray kSecret = "<html>the page of a service on this machine</html>";

}  // namespace

// Qt Test runs each slot once per row of the _data slot with the same name, if there is one. The
// tests that use the network build their own servers inside the slot, so request lists and
// connection counts start empty for each row.
class HttpFetchTest : public QObject {
    Q_OBJECT

private slots:
    void classifiesAddresses_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("loopback") << QByteArray("127.0.0.1") << true;
        QTest::newRow("loopback, another") << QByteArray("127.254.3.4") << true;
        QTest::newRow("this network") << QByteArray("0.0.0.0") << true;
        QTest::newRow("10/8") << QByteArray("10.200.0.1") << true;
        // The /12 prefix fixes the upper four bits of the second octet, so it spans 172.16 to
        // 172.31. These two rows and the next two test both sides of each edge.
        QTest::newRow("172.16/12, first") << QByteArray("172.16.0.1") << true;
        QTest::newRow("172.16/12, last") << QByteArray("172.31.255.254") << true;
        QTest::newRow("just past 172.16/12") << QByteArray("172.32.0.1") << false;
        QTest::newRow("just before 172.16/12") << QByteArray("172.15.255.255") << false;
        QTest::newRow("192.168/16") << QByteArray("192.168.1.1") << true;
        QTest::newRow("link-local") << QByteArray("169.254.169.254") << true;
        QTest::newRow("public IPv4") << QByteArray("8.8.8.8") << false;
        QTest::newRow("192.169 is public") << QByteArray("192.169.0.1") << false;
        QTest::newRow("IPv6 loopback") << QByteArray("::1") << true;
        QTest::newRow("IPv6 unspecified") << QByteArray("::") << true;
        QTest::newRow("IPv6 link-local") << QByteArray("fe80::1") << true;
        // fe80::/10 fixes ten bits, so the first group runs from fe80 to febf, and fec0 is already
        // outside.
        QTest::newRow("IPv6 link-local, last") << QByteArray("febf::1") << true;
        QTest::newRow("past IPv6 link-local") << QByteArray("fec0::1") << false;
        QTest::newRow("IPv6 unique local") << QByteArray("fd12:3456::1") << true;
        QTest::newRow("IPv4-mapped loopback") << QByteArray("::ffff:127.0.0.1") << true;
        QTest::newRow("IPv4-mapped private") << QByteArray("::ffff:192.168.0.1") << true;
        QTest::newRow("IPv4-mapped public") << QByteArray("::ffff:8.8.8.8") << false;
        QTest::newRow("IPv4-compatible loopback") << QByteArray("::127.0.0.1") << true;
        QTest::newRow("public IPv6") << QByteArray("2001:4860:4860::8888") << false;
    }
    void classifiesAddresses() {
        QFETCH(QByteArray, address);
        QFETCH(bool, isPrivate);
        const std::optional<sockaddr_storage> socketAddress = SocketAddress(address);
        // Stops a row whose address does not parse before the optional is dereferenced.
        QVERIFY(socketAddress);
        QCOMPARE(IsPrivateAddress(reinterpret_cast<const sockaddr*>(&*socketAddress)), isPrivate);
    }

    // A page on a public address may not send us to this machine, whatever the
    // spelling: the address connected to is what counts.
    void redirectFromPublicToThisMachineIsRefused_data() {
        QTest::addColumn<QByteArray>("location");  // {port}: where the local service listens
        QTest::newRow("127.0.0.1") << QByteArray("http://127.0.0.1:{port}/secret");
        QTest::newRow("localhost") << QByteArray("http://localhost:{port}/secret");
        QTest::newRow("a decimal number") << QByteArray("http://2130706433:{port}/secret");
        // Takes its scheme from the page that redirects, so it still leads to another host and
        // port.
        QTest::newRow("scheme-relative") << QByteArray("//127.0.0.1:{port}/secret");
        QTest::newRow("0.0.0.0") << QByteArray("http://0.0.0.0:{port}/secret");
        QTest::newRow("IPv4-mapped IPv6") << QByteArray("http://[::ffff:127.0.0.1]:{port}/secret");
        QTest::newRow("IPv6 loopback") << QByteArray("http://[::1]:{port}/secret");
    }
    void redirectFromPublicToThisMachineIsRefused() {
        QFETCH(QByteArray, location);
        const bool ipv6 = location.contains("[::1]");
        LocalHttpServer local(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost);
        if (!local.IsListening()) QSKIP("no IPv6 loopback here");
        local.Handler = [](const QByteArray&) { return Page(kSecret); };
        LocalHttpServer page;
        // The system picks the port when the server starts to listen, so the placeholder can be
        // filled in only now.
        location.replace("{port}", QByteArray::number(local.Port()));
        page.Handler = [&](const QByteArray&) { return Redirect(location); };

        // Naming the page's port makes the first hop public, while the local service on its own
        // port remains private.
        const auto result = Fetch(QUrl(page.Base() + u"/start"_s), page.Port());
        QVERIFY(result);
        QCOMPARE(result->failure, HttpResult::Failure::PrivateAddress);
        QCOMPARE(result->body, QByteArray());
        QCOMPARE(page.Targets, QList<QByteArray>{"/start"});
        QCOMPARE(local.Targets, QList<QByteArray>());
        // Stricter than the empty request list: a connection opened and dropped before sending a
        // request would still be counted here.
        QCOMPARE(local.ConnectionsAccepted, 0);
    }

    // A service set up on this machine or the local network may redirect within it, and
    // a public one to another public address.
    void redirectsWithinTheSameKindOfAddressAreFollowed_data() {
        QTest::addColumn<bool>("publicFirst");
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("private to private")
            << false << QByteArray("http://localhost:{port}/secret");
        // A relative location stays on the page's own port, the one declared public. It has no
        // placeholder, so the replacement below leaves it alone.
        QTest::newRow("public to the same public server") << true << QByteArray("/elsewhere");
    }
    void redirectsWithinTheSameKindOfAddressAreFollowed() {
        QFETCH(bool, publicFirst);
        QFETCH(QByteArray, location);
        LocalHttpServer local;
        local.Handler = [](const QByteArray&) { return Page(kSecret); };
        LocalHttpServer page;
        location.replace("{port}", QByteArray::number(local.Port()));
        page.Handler = [&](const QByteArray& target) {
            // Only /start redirects; answering /elsewhere the same way would loop.
            return target == "/start" ? Redirect(location) : Page(kSecret);
        };

        const auto result = Fetch(QUrl(page.Base() + u"/start"_s),
                                  publicFirst ? std::optional<quint16>(page.Port()) : std::nullopt);
        QVERIFY(result);
        QCOMPARE(result->failure, HttpResult::Failure::None);
        QCOMPARE(result->status, 200);
        QCOMPARE(result->body, kSecret);
    }

    // The reader's own bounds, which come before curl's larger ones: header lines as
    // curl hands them over, then the body in one piece.
    void readerKeepsItsBounds_data() {
        QTest::addColumn<QByteArray>("headers");  // lines up to the first blank one, each
        QTest::addColumn<QByteArray>("body");     // ...and for a second answer after it
        QTest::addColumn<int>("refusal");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray line = "X-Filler: " + QByteArray(100, 'a') + "\r\n";
        const auto none = int(HttpRefusal::None);
        const auto tooLong = int(HttpRefusal::HeaderTooLong);
        const auto tooLarge = int(HttpRefusal::BodyTooLarge);
        // The status line and the closing blank line count too: 1 + 198 + 1 = 200, the last count
        // allowed. The next row has one more.
        QTest::newRow("200 header lines") << ok + line.repeated(198) + "\r\n"
                                          << QByteArray() << none;
        QTest::newRow("201 header lines") << ok + line.repeated(199) + "\r\n"
                                          << QByteArray() << tooLong;
        // The line ending is part of the length: 3 + 8187 + 2 = 8192 bytes, exactly 8 KB. The next
        // row is 8193.
        QTest::newRow("a line of 8 KB") << ok + "X: " + QByteArray(8 * 1024 - 5, 'a') + "\r\n\r\n"
                                        << QByteArray() << none;
        QTest::newRow("a line past 8 KB") << ok + "X: " + QByteArray(8 * 1024 - 4, 'a') + "\r\n\r\n"
                                          << QByteArray() << tooLong;
        // 8005 bytes with its line ending, so each line passes by itself. With the 17-byte status
        // line, eight make 64057 bytes, under 65536, and the ninth makes 72062. The refusal comes
        // before the headers end, so the row needs no blank line.
        const QByteArray longLine = "X: " + QByteArray(8000, 'a') + "\r\n";
        QTest::newRow("past 64 KB in long lines")
            << ok + longLine.repeated(9) << QByteArray() << tooLong;
        // Each interim answer is 1 + 20 + 1 = 22 lines, so nine make 198 and the tenth crosses
        // 200. The total stays far below 64 KB, leaving the line count as the reason.
        QTest::newRow("interim answers share the bounds")
            << QByteArray("HTTP/1.1 100 Continue\r\n" + line.repeated(20) + "\r\n").repeated(10) +
                   ok + "\r\n"
            << QByteArray() << tooLong;
        // 153 lines and then 152: each answer fits, but together they would be 305, so the count
        // has to restart after the redirect.
        QTest::newRow("a redirect's headers do not count against the next answer's")
            << "HTTP/1.1 302 Found\r\nLocation: /next\r\n" + line.repeated(150) + "\r\n" + ok +
                   line.repeated(150) + "\r\n"
            << QByteArray() << none;
        // One byte more than 2 * 1024 * 1024. No body follows, so the announced length alone has
        // to bring the refusal.
        QTest::newRow("Content-Length past the bound") << ok + "Content-Length: 2097153\r\n\r\n"
                                                       << QByteArray() << tooLarge;
        QTest::newRow("a body past the bound without a length")
            << ok + "\r\n"
            << QByteArray(2 * 1024 * 1024 + 1, 'x') << tooLarge;
        // Hexadecimal 200001 is 2097153, one past the bound. The size line is enough, as no chunk
        // data follows.
        QTest::newRow("a chunk past the bound") << ok + "Transfer-Encoding: chunked\r\n\r\n"
                                                << QByteArray("200001\r\n") << tooLarge;
        // Two chunks of 0x100000 bytes fill the 2 MB exactly, and the size line "1" then announces
        // one byte too many. This needs a running total across chunks.
        QTest::newRow("chunks past the bound")
            << ok + "Transfer-Encoding: chunked\r\n\r\n"
            << QByteArray("100000\r\n" + QByteArray(0x100000, 'x') + "\r\n").repeated(2) + "1\r\n"
            << tooLarge;
        // 153 header lines pass; the trailers arrive inside the body, and their 60 lines carry the
        // same count past 200. The refusal therefore comes from takeBody.
        QTest::newRow("trailers count as headers")
            << ok + line.repeated(150) + "Transfer-Encoding: chunked\r\n\r\n"
            << "0\r\n" + line.repeated(60) + "\r\n"
            << tooLong;
    }
    void readerKeepsItsBounds() {
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, refusal);
        HttpResponseReader reader(HttpHeaderLimits{}, 2 * 1024 * 1024);
        HttpRefusal refused = HttpRefusal::None;
        // Hands over one line at a time with its newline, stopping at the first refusal. Each
        // row's headers must end in a newline: without one, indexOf gives -1, end becomes 0 and
        // the loop starts over.
        for (qsizetype at = 0; at < headers.size() && refused == HttpRefusal::None;) {
            const qsizetype end = headers.indexOf('\n', at) + 1;
            refused = reader.takeHeaderLine(std::string_view(headers.constData() + at, end - at));
            at = end;
        }
        // The body is offered only if the headers were accepted, and then they must be complete,
        // so a row lacking its final blank line fails here.
        if (refused == HttpRefusal::None) {
            QVERIFY(reader.headersComplete());
            refused = reader.takeBody(std::string_view(body.constData(), body.size()));
        }
        QCOMPARE(int(refused), refusal);
    }

    // Deleting a fetch closes its connection, and its result never comes.
    void deletingClosesTheConnection() {
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) { return Endless(Answer::Stream::EndlessChunked); };
        int results = 0;
        // On the heap so that the test can delete it in the middle of an answer.
        auto* fetch = new HttpFetch(QUrl(server.Base()), "text/html", HttpLimits{},
                                    [&](const HttpResult&) { ++results; });
        fetch->start();
        // Waits until part of the answer has been written, so the deletion meets a transfer under
        // way.
        QTRY_VERIFY_WITH_TIMEOUT(server.BytesAccepted > 0, 10000);
        delete fetch;
        // The server does not end an endless answer itself, so the count returns to 0 when the
        // client's side closes.
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections, 0, 5000);
        // Gives a late callback time to show up before the count is checked.
        QTest::qWait(100);
        QCOMPARE(results, 0);
    }
};

// Runs under QCoreApplication, which supplies the event loop without needing a display.
QTEST_GUILESS_MAIN(HttpFetchTest)
#include "HttpFetchTest.moc"
