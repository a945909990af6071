// The lookup service against servers on 127.0.0.1, the well-behaved and the
// hostile: every way the service can fail ends in the offline answer, within the
// bounds the service sets on time, bytes, redirects and parsing.

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "LocalHttpServer.h"
#include "platform/HtmlText.h"
#include "platform/LookupModule.h"
#include "platform/MobileLookupService.h"

using namespace quillot;
using namespace quillot::testing;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(quillot::MobileLookupAddress::State)

namespace {

const QByteArray kGoodPage = LookupPage(u"13800138000"_s, u"广东"_s, u"深圳"_s, u"0755"_s,
                                        u"518000"_s, u"移动全球通<GSM>"_s.toHtmlEscaped());

MobileLookupAddress AddressOf(const LocalHttpServer& server) {
    return MobileLookupAddress::parse(server.Base());
}

// Starts a lookup and waits for its one result.
std::optional<MobileLookupResult> LookUp(MobileLookupService& service, const QString& number,
                                         int waitMs = 20000) {
    QSignalSpy finished(&service, &MobileLookupService::finished);
    service.lookUp(number);
    if (!finished.wait(waitMs) || finished.size() != 1) return std::nullopt;
    return finished.first().first().value<MobileLookupResult>();
}

// The slowest page the HTML bounds let through: text under formatting nested as
// deep as they allow, which gumbo reads in a good part of a second.
QByteArray SlowPage() {
    return QByteArray("<div>").repeated(HtmlDocument::kMaxNesting - 1) + "<b>" +
           QByteArray(2'000'000, 'x');
}

constexpr char kExitChildVariable[] = "QUILLOT_TEST_EXIT_CHILD";

// The program's end, in a process of its own: a lookup whose page is being parsed
// when the program quits. Prints how long the end took and how many parses were
// still running after it.
int RunExitChild(int argc, char** argv) {
    QElapsedTimer teardown;
    {
        QCoreApplication app(argc, argv);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) { return Page(SlowPage()); };
        auto service = std::make_unique<MobileLookupService>(AddressOf(server));
        service->lookUp(u"13800138000"_s);
        // Quit once the parse is past its first elements, which allocate and so would
        // stop at once when asked, and into the long text, which does not.
        QTimer parseStarted;
        QElapsedTimer running;
        QObject::connect(&parseStarted, &QTimer::timeout, &app, [&] {
            if (HtmlDocument::parsesRunning() == 0) return;
            if (!running.isValid()) running.start();
            if (running.elapsed() >= 200) app.quit();
        });
        parseStarted.start(1);
        QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(1); });
        if (app.exec() != 0) return 1;
        teardown.start();
        service.reset();  // as the lookup window goes with the main window
    }
    std::printf("teardown %lld ms, parses running %d\n", teardown.elapsed(),
                HtmlDocument::parsesRunning());
    std::fflush(stdout);
    return 0;
}

// An answer template with the page put in (see malformedAnswerIsRefused_data).
QByteArray Framed(QByteArray answer, const QByteArray& page) {
    return answer.replace("{len}", QByteArray::number(page.size()))
        .replace("{hex}", QByteArray::number(page.size(), 16))
        .replace("{page}", page);
}

QString Attributes(int count) {
    QString out;
    for (int i = 0; i < count; ++i) out += u" a"_s + QString::number(i);
    return out;
}

}  // namespace

class MobileLookupServiceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The test's servers listen without a proxy; the lookup goes straight to
        // 127.0.0.1 whatever proxy the environment names, or every lookup here fails.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        const QByteArray deadProxy = "http://127.0.0.1:" + QByteArray::number(ClosedPort());
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY"}) {
            qputenv(name, deadProxy);
        }
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
    }

    void cleanup() {
        // Whatever a test gave up on ends within the bound on tearing down a
        // fetch (Qt waits up to 5 s for its own network thread).
        QTRY_COMPARE_WITH_TIMEOUT(MobileLookupService::runningFetches(), 0, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(HtmlDocument::parsesRunning(), 0, 15000);
    }

    // --- The address setting --------------------------------------------------------

    void parsesAddressSetting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<MobileLookupAddress::State>("state");
        QTest::addColumn<QString>("base");
        using State = MobileLookupAddress::State;
        QTest::newRow("empty") << "" << State::NotSet << "";
        QTest::newRow("blank") << "  " << State::NotSet << "";
        QTest::newRow("http with port")
            << "http://127.0.0.1:8080" << State::Valid << "http://127.0.0.1:8080";
        QTest::newRow("https, case and slash normalised")
            << "  HTTPS://Lookup.Example.COM/ " << State::Valid << "https://lookup.example.com";
        QTest::newRow("full lookup address")
            << "http://example.com/baidu.aspx" << State::Valid << "http://example.com";
        QTest::newRow("full lookup address with query")
            << "http://example.com:81/baidu.aspx?m=" << State::Valid << "http://example.com:81";
        QTest::newRow("no scheme") << "127.0.0.1:8080" << State::Malformed << "";
        QTest::newRow("no scheme, host only") << "example.com" << State::Malformed << "";
        QTest::newRow("port out of range") << "http://127.0.0.1:99999" << State::Malformed << "";
        QTest::newRow("ftp") << "ftp://127.0.0.1" << State::Malformed << "";
        QTest::newRow("file") << "file:///etc/passwd" << State::Malformed << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << State::Malformed << "";
        QTest::newRow("user info") << "http://user:secret@127.0.0.1" << State::Malformed << "";
        QTest::newRow("other path") << "http://127.0.0.1/other" << State::Malformed << "";
        QTest::newRow("query without the page")
            << "http://127.0.0.1/?m=1" << State::Malformed << "";
        QTest::newRow("fragment") << "http://127.0.0.1#x" << State::Malformed << "";
        QTest::newRow("no host") << "http://" << State::Malformed << "";
    }
    void parsesAddressSetting() {
        QFETCH(QString, text);
        QFETCH(MobileLookupAddress::State, state);
        QFETCH(QString, base);
        const MobileLookupAddress address = MobileLookupAddress::parse(text);
        QCOMPARE(address.state, state);
        QCOMPARE(address.text, text);
        QCOMPARE(address.base, QUrl(base));
        QCOMPARE(address.error.isEmpty(), state != MobileLookupAddress::State::Malformed);

        // The file gives back what it holds, malformed or not; writing through the
        // program refuses what it would not use.
        QTemporaryDir dir;
        const std::filesystem::path file = dir.filePath(u"System.ini"_s).toStdString();
        QVERIFY(IniFile(file)
                    .writeString(kMobileLookupSection, kMobileLookupBaseKey, text.toStdString())
                    .ok);
        QCOMPARE(ReadMobileLookupAddress(file).state, state);
        std::filesystem::remove(file);
        QCOMPARE(WriteMobileLookupAddress(file, text).ok,
                 state == MobileLookupAddress::State::Valid);
        QCOMPARE(std::filesystem::exists(file), state == MobileLookupAddress::State::Valid);
    }

    void missingFileMeansNotSet() {
        QTemporaryDir dir;
        const std::filesystem::path file = dir.filePath(u"System.ini"_s).toStdString();
        QCOMPARE(ReadMobileLookupAddress(file).state, MobileLookupAddress::State::NotSet);
        QVERIFY(!std::filesystem::exists(file));
    }

    // --- Without a service ----------------------------------------------------------

    void answersOfflineWithoutService_data() {
        QTest::addColumn<QString>("setting");
        QTest::newRow("not set") << "";
        QTest::newRow("malformed") << "127.0.0.1:8080";
    }
    void answersOfflineWithoutService() {
        QFETCH(QString, setting);
        MobileLookupService service(MobileLookupAddress::parse(setting));
        const auto result = LookUp(service, u" 13912345678 "_s);
        QVERIFY(result);
        QCOMPARE(result->outcome, MobileLookupResult::Outcome::Answered);
        QCOMPARE(result->source, MobileLookupResult::Source::Offline);
        QCOMPARE(result->fields.city, u"常州市"_s);
        QCOMPARE(result->fields.cardType, u"中国移动"_s);

        const auto refused = LookUp(service, u"12345"_s);
        QVERIFY(refused);
        QCOMPARE(refused->outcome, MobileLookupResult::Outcome::NumberRefused);
    }

    // --- Asking the service ---------------------------------------------------------

    void answersFromServicePage() {
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) { return Page(kGoodPage); };
        MobileLookupService service(AddressOf(server));
        QSignalSpy finished(&service, &MobileLookupService::finished);
        service.lookUp(u"13800138000"_s);
        QVERIFY(service.isRunning());
        QCOMPARE(finished.size(), 0);  // never from inside the call
        QVERIFY(finished.wait(10000));
        const auto result = finished.first().first().value<MobileLookupResult>();
        QCOMPARE(server.Targets, QList<QByteArray>{"/baidu.aspx?m=13800138000"});
        QCOMPARE(result.outcome, MobileLookupResult::Outcome::Answered);
        QCOMPARE(result.source, MobileLookupResult::Source::Online);
        QCOMPARE(result.serviceProblem, QString());
        const MobileLookupFields expected{u"13800138000"_s, u"广东"_s,   u"深圳"_s,
                                          u"0755"_s,        u"518000"_s, u"移动全球通<GSM>"_s};
        QCOMPARE(result.fields, expected);
        QVERIFY(!service.isRunning());
    }

    void emptyNumberElementMeansRefused() {
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) {
            return Page(LookupPage(u" "_s, {}, {}, {}, {}, {}));
        };
        MobileLookupService service(AddressOf(server));
        const auto result = LookUp(service, u"13800138000"_s);
        QVERIFY(result);
        QCOMPARE(result->outcome, MobileLookupResult::Outcome::NumberRefused);
        QCOMPARE(result->source, MobileLookupResult::Source::Online);
    }

    void pageWithoutCharsetIsReadAsGb18030WhenNotUtf8() {
        // A GB2312 page that says nothing of its charset, in header or page.
        QStringEncoder gb("GB18030");
        const QByteArray page = gb.encode(
            u"<html><body><span id=txtMobile>13800138000</span>"
            u"<span id=txtProvince>广东</span><span id=txtCity>深圳</span>"
            u"<span id=txtCard>移动全球通</span></body></html>"_s);
        LocalHttpServer server;
        server.Handler = [&](const QByteArray&) { return Page(page, "text/html"); };
        MobileLookupService service(AddressOf(server));
        const auto result = LookUp(service, u"13800138000"_s);
        QVERIFY(result);
        QCOMPARE(result->source, MobileLookupResult::Source::Online);
        QCOMPARE(result->fields.province, u"广东"_s);
        QCOMPARE(result->fields.city, u"深圳"_s);
        QCOMPARE(result->fields.cardType, u"移动全球通"_s);
    }

    void numberIsTrimmedAndEncoded_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("spaces around") << "   13800138000  " << QByteArray("m=13800138000");
        QTest::newRow("control characters around") << "\t\r\n13800138000\x01\n"
                                                   << QByteArray("m=13800138000");
        QTest::newRow("spaces inside kept")
            << " 138 0013 8000 " << QByteArray("m=138%200013%208000");
        QTest::newRow("another key and a fragment")
            << " 13800138000&m=1#x " << QByteArray("m=13800138000%26m%3D1%23x");
        QTest::newRow("plus, question mark, slash, percent")
            << "1+2?3/4%41" << QByteArray("m=1%2B2%3F3%2F4%2541");
        QTest::newRow("non-ASCII as UTF-8")
            << QStringLiteral("一三八") << QByteArray("m=%E4%B8%80%E4%B8%89%E5%85%AB");
        QTest::newRow("full-width space is not trimmed")
            << QStringLiteral("\u3000138") << QByteArray("m=%E3%80%80138");
        QTest::newRow("empty") << "  " << QByteArray("m=");
    }
    void numberIsTrimmedAndEncoded() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, received);
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) { return Page(kGoodPage); };
        MobileLookupService service(AddressOf(server));
        QVERIFY(LookUp(service, typed));
        QCOMPARE(server.Targets, QList<QByteArray>{"/baidu.aspx?" + received});
    }

    void followsRedirectsToWebAddresses() {
        LocalHttpServer server;
        server.Handler = [&](const QByteArray& target) {
            if (target.startsWith("/baidu.aspx")) return Redirect("/moved/baidu.aspx");
            if (target == "/moved/baidu.aspx") return Redirect(server.Base().toUtf8() + "/final");
            return Page(kGoodPage);
        };
        MobileLookupService service(AddressOf(server));
        const auto result = LookUp(service, u"13800138000"_s);
        QVERIFY(result);
        QCOMPARE(server.Targets.size(), 3);
        QCOMPARE(server.Targets.last(), QByteArray("/final"));
        QCOMPARE(result->source, MobileLookupResult::Source::Online);
        QCOMPARE(result->fields.province, u"广东"_s);
    }

    // --- Every failure ends in the offline answer -------------------------------------

    void failuresFallBackToOfflineAnswer_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("problem");  // a part of the problem reported
        QTest::newRow("page without txtMobile") << "other page"
                                                << "没有查询结果";
        QTest::newRow("HTTP 404 even with a txtMobile in its page") << "404"
                                                                    << "HTTP 404";
        QTest::newRow("HTTP 500") << "500"
                                  << "HTTP 500";
        QTest::newRow("connection refused") << "refused"
                                            << "无法连接";
        QTest::newRow("server never answers") << "silent"
                                              << "秒未完成";
        QTest::newRow("page over the size limit") << "oversized"
                                                  << "页面超过";
        QTest::newRow("page over the size limit without Content-Length") << "oversized unannounced"
                                                                         << "页面超过";
        QTest::newRow("too many tags") << "too many tags"
                                       << "读取限度";
        QTest::newRow("one tag with 100 000 attributes") << "attributes"
                                                         << "读取限度";
        QTest::newRow("redirect to ftp") << "redirect ftp"
                                         << "地址无效";
        QTest::newRow("endless redirects") << "redirect loop"
                                           << "转向超过";
    }
    void failuresFallBackToOfflineAnswer() {
        QFETCH(QString, failure);
        QFETCH(QString, problem);
        LocalHttpServer server;
        MobileLookupLimits limits;
        limits.timeLimit = 1500ms;
        server.Handler = [&](const QByteArray& target) {
            Answer answer = Page(kGoodPage);
            if (failure == u"other page"_s) {
                answer = Page("<html><p id=\"txtProvince\">维护中</p></html>");
            } else if (failure == u"404"_s || failure == u"500"_s) {
                answer.status = failure.toInt();
                answer.reason = "Error";
            } else if (failure == u"silent"_s) {
                answer.silent = true;
            } else if (failure.startsWith(u"oversized"_s)) {
                answer.body += QByteArray(limits.maxPageBytes, ' ');
                answer.sendContentLength = failure == u"oversized"_s;
            } else if (failure == u"too many tags"_s) {
                answer.body += QByteArray("<i>").repeated(HtmlDocument::kMaxStartTags);
            } else if (failure == u"attributes"_s) {
                answer.body =
                    (u"<span id=\"txtMobile\""_s + Attributes(100000) + u">13800138000</span>"_s)
                        .toUtf8();
            } else if (failure == u"redirect ftp"_s) {
                answer = Redirect("ftp://127.0.0.1/baidu.aspx");
            } else if (failure == u"redirect loop"_s) {
                answer = Redirect(target + "x");
            }
            return answer;
        };
        if (failure == u"refused"_s) server.StopListening();
        MobileLookupService service(AddressOf(server));
        service.setLimits(limits);

        const auto result = LookUp(service, u"13912345678"_s);
        QVERIFY(result);
        QCOMPARE(result->outcome, MobileLookupResult::Outcome::Answered);
        QCOMPARE(result->source, MobileLookupResult::Source::Offline);
        QCOMPARE(result->fields, *LookUpMobileOfflineOnDemand(u"13912345678"_s));
        QVERIFY2(result->serviceProblem.contains(problem), qPrintable(result->serviceProblem));
        if (failure == u"redirect loop"_s) {
            QCOMPARE(server.Targets.size(), 1 + limits.maxRedirects);
        }

        // With a number the offline data does not know, nothing answers at all.
        const auto unknown = LookUp(service, u"12345"_s);
        QVERIFY(unknown);
        QCOMPARE(unknown->outcome, MobileLookupResult::Outcome::ServiceFailed);
        QVERIFY(unknown->serviceProblem.contains(problem));
    }

    // --- Hostile servers --------------------------------------------------------------

    // An endless answer fails at its bound, the connection is closed, and what the
    // client side took from it stays bounded.
    void endlessAnswerIsCutAtItsBound_data() {
        QTest::addColumn<int>("stream");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<qint64>("limit");  // the bound that should stop it
        QTest::newRow("endless chunked body")
            << int(Answer::Stream::EndlessChunked) << "页面超过" << qint64(256 * 1024);
        QTest::newRow("endless header line")
            // curl's own bound on one header line: our 8 KB bound sees whole lines only.
            << int(Answer::Stream::EndlessHeader) << "响应头过长" << qint64(100 * 1024);
    }
    void endlessAnswerIsCutAtItsBound() {
        QFETCH(int, stream);
        QFETCH(QString, problem);
        QFETCH(qint64, limit);
        LocalHttpServer server;
        server.Handler = [&](const QByteArray&) { return Endless(Answer::Stream(stream)); };
        MobileLookupService service(AddressOf(server));
        MobileLookupLimits limits;
        limits.maxPageBytes = 256 * 1024;
        limits.timeLimit = 10s;
        service.setLimits(limits);

        const auto result = LookUp(service, u"13912345678"_s);
        QVERIFY(result);
        QVERIFY2(result->serviceProblem.contains(problem), qPrintable(result->serviceProblem));
        QCOMPARE(result->source, MobileLookupResult::Source::Offline);

        // The connection is closed, not left to be read on after the failure.
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections, 0, 5000);
        const qint64 acceptedAtClose = server.BytesAccepted;
        QTest::qWait(500);
        QCOMPARE(server.BytesAccepted, acceptedAtClose);
        // The bound, the socket's read buffer and what the loopback connection's
        // kernel buffers hold (a few MB); unbounded reading takes gigabytes.
        const qint64 bound = limit + limits.readBufferBytes + 16 * 1024 * 1024;
        qInfo("bytes accepted: %lld (bound %lld)", acceptedAtClose, bound);
        QVERIFY(acceptedAtClose <= bound);
    }

    // --- HTTP framing: what is malformed is refused, never read leniently ----------------

    // Each answer carries a whole lookup page, so a reader that takes it leniently shows
    // the page's answer. In the templates {len} is the page's length, {hex} the same in
    // hexadecimal and {page} the page.
    void malformedAnswerIsRefused_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("problem");
        const QString malformed = u"应答格式错误"_s;
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
        const QByteArray chunks = "{hex}\r\n{page}\r\n0\r\n\r\n";
        // Refused by curl itself.
        QTest::newRow("negative Content-Length")
            << ok + "Content-Length: -1\r\n\r\n{page}" << malformed;
        QTest::newRow("header line without a colon")
            << ok + "X-Note\r\nContent-Length: {len}\r\n\r\n{page}" << malformed;
        QTest::newRow("NUL in a header")
            << ok + QByteArray("X-Note: a\0b\r\n", 13) + "Content-Length: {len}\r\n\r\n{page}"
            << malformed;
        QTest::newRow("status +200")
            << QByteArray("HTTP/1.1 +200 OK\r\nContent-Length: {len}\r\n\r\n{page}") << malformed;
        QTest::newRow("HTTP/1.9") << QByteArray(
                                         "HTTP/1.9 200 OK\r\nContent-Length: {len}\r\n\r\n{page}")
                                  << malformed;
        QTest::newRow("no status line") << QByteArray("{page}") << malformed;
        QTest::newRow("chunk size with a sign") << chunked + "+" + chunks << malformed;
        // Taken by curl, refused by our checks.
        QTest::newRow("two different Content-Length")
            << ok + "Content-Length: 5\r\nContent-Length: {len}\r\n\r\n{page}" << malformed;
        QTest::newRow("overflowing Content-Length")
            << ok + "Content-Length: 99999999999999999999999\r\n\r\n{page}" << malformed;
        QTest::newRow("Content-Length with a sign")
            << ok + "Content-Length: +{len}\r\n\r\n{page}" << malformed;
        QTest::newRow("Content-Length list")
            << ok + "Content-Length: {len}, {len}\r\n\r\n{page}" << malformed;
        QTest::newRow("space before the colon")
            << ok + "Content-Length : {len}\r\n\r\n{page}" << malformed;
        QTest::newRow("folded header line")
            << ok + "X-Note: a\r\n Transfer-Encoding: chunked\r\n\r\n" + chunks << malformed;
        QTest::newRow("bare CR in a header line")
            << ok + "X-Note: a\rb\r\nContent-Length: {len}\r\n\r\n{page}" << malformed;
        QTest::newRow("Transfer-Encoding notchunked")
            << ok + "Transfer-Encoding: notchunked\r\n\r\n" + chunks << malformed;
        QTest::newRow("Transfer-Encoding and Content-Length")
            << ok + "Transfer-Encoding: chunked\r\nContent-Length: {len}\r\n\r\n" + chunks
            << malformed;
        QTest::newRow("chunked HTTP/1.0 answer")
            << "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks << malformed;
        QTest::newRow("0x chunk size") << chunked + "0x" + chunks << malformed;
        QTest::newRow("last chunk 0x0") << chunked + "{hex}\r\n{page}\r\n0x0\r\n\r\n" << malformed;
        QTest::newRow("junk after the chunk size") << chunked + "{hex}junk\r\n{page}\r\n0\r\n\r\n"
                                                   << malformed;
        QTest::newRow("trailer line without a colon")
            << chunked + "{hex}\r\n{page}\r\n0\r\ngarbage\r\n\r\n"
            << malformed;
    }
    void malformedAnswerIsRefused() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, problem);
        LocalHttpServer server;
        server.Handler = [&](const QByteArray&) { return Raw(Framed(answer, kGoodPage)); };
        MobileLookupService service(AddressOf(server));
        const auto result = LookUp(service, u"13912345678"_s);
        QVERIFY(result);
        QCOMPARE(result->source, MobileLookupResult::Source::Offline);
        QVERIFY2(result->serviceProblem.contains(problem), qPrintable(result->serviceProblem));
    }

    // What HTTP/1.1 allows stays readable.
    void wellFormedAnswerIsRead_data() {
        QTest::addColumn<QByteArray>("answer");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        QTest::newRow("chunk extension and trailer")
            << ok + "Transfer-Encoding: chunked\r\n\r\n{hex};name=value\r\n{page}\r\n0\r\n"
                    "X-Trailer: 1\r\n\r\n";
        QTest::newRow("Transfer-Encoding in capitals")
            << ok + "Transfer-Encoding: CHUNKED\r\n\r\n{hex}\r\n{page}\r\n0\r\n\r\n";
        QTest::newRow("bare LF line ends")
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: {len}\n\n{page}");
        QTest::newRow("the same Content-Length twice")
            << ok + "Content-Length: {len}\r\nContent-Length: {len}\r\n\r\n{page}";
        QTest::newRow("100 Continue first")
            << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: {len}\r\n\r\n{page}";
        QTest::newRow("no length, ended by the connection")
            << ok + "Connection: close\r\n\r\n{page}";
        QTest::newRow("HTTP/1.0 without a reason")
            << QByteArray("HTTP/1.0 200\r\nContent-Length: {len}\r\n\r\n{page}");
        QTest::newRow("8-bit bytes and tabs in a header value")
            << ok + "X-Note:\t\xe4\xb8\xad \t\r\nContent-Length: {len}\r\n\r\n{page}";
    }
    void wellFormedAnswerIsRead() {
        QFETCH(QByteArray, answer);
        LocalHttpServer server;
        server.Handler = [&](const QByteArray&) { return Raw(Framed(answer, kGoodPage)); };
        MobileLookupService service(AddressOf(server));
        const auto result = LookUp(service, u"13800138000"_s);
        QVERIFY(result);
        QVERIFY2(result->serviceProblem.isEmpty(), qPrintable(result->serviceProblem));
        QCOMPARE(result->source, MobileLookupResult::Source::Online);
        QCOMPARE(result->fields.province, u"广东"_s);
    }

    void stuckLookupDoesNotHoldUpTheNext_data() {
        QTest::addColumn<int>("stream");
        QTest::newRow("never answers") << -1;
        QTest::newRow("endless header") << int(Answer::Stream::EndlessHeader);
        QTest::newRow("endless chunked body") << int(Answer::Stream::EndlessChunked);
    }
    void stuckLookupDoesNotHoldUpTheNext() {
        QFETCH(int, stream);
        LocalHttpServer server;
        server.Handler = [&](const QByteArray&) {
            Answer answer = Endless(Answer::Stream(std::max(stream, 0)));
            answer.silent = stream < 0;
            return answer;
        };
        MobileLookupService service(AddressOf(server));
        MobileLookupLimits limits;
        limits.timeLimit = 1s;
        service.setLimits(limits);

        const auto stuck = LookUp(service, u"13912345678"_s);
        QVERIFY(stuck);
        QCOMPARE(stuck->source, MobileLookupResult::Source::Offline);

        server.Handler = [](const QByteArray&) { return Page(kGoodPage); };
        const auto next = LookUp(service, u"13800138000"_s);
        QVERIFY(next);
        QCOMPARE(next->source, MobileLookupResult::Source::Online);
        QCOMPARE(next->fields.province, u"广东"_s);
        QCOMPARE(server.Targets.size(), 2);

        // The given-up lookup has ended: its thread and its connection are gone.
        QTRY_COMPARE_WITH_TIMEOUT(MobileLookupService::runningFetches(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections, 0, 5000);
    }

    void secondLookupWhileRunningIsIgnored() {
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) {
            Answer answer = Page(kGoodPage);
            answer.delayMilliseconds = 300;
            return answer;
        };
        MobileLookupService service(AddressOf(server));
        QSignalSpy finished(&service, &MobileLookupService::finished);
        service.lookUp(u"13800138000"_s);
        service.lookUp(u"13900139000"_s);
        QVERIFY(finished.wait(10000));
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(server.Targets, QList<QByteArray>{"/baidu.aspx?m=13800138000"});
    }

    // The limit holds while the page is being parsed: the answer comes at the limit,
    // and the next lookup's page waits for that parse rather than run beside it.
    void limitPassingDuringParse() {
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) { return Page(SlowPage()); };
        MobileLookupService service(AddressOf(server));
        int parsesAtAnswer = -1;
        connect(&service, &MobileLookupService::finished, this,
                [&] { parsesAtAnswer = HtmlDocument::parsesRunning(); });
        // The limit has to pass after the page arrived and before its parse ends;
        // how long each takes depends on the machine, so shorter limits go first.
        std::optional<MobileLookupResult> givenUp;
        for (auto limit : {50ms, 100ms, 200ms, 400ms, 800ms}) {
            QTRY_COMPARE_WITH_TIMEOUT(HtmlDocument::parsesRunning(), 0, 15000);
            MobileLookupLimits limits;
            limits.timeLimit = limit;
            service.setLimits(limits);
            givenUp = LookUp(service, u"13912345678"_s);
            QVERIFY(givenUp);
            if (parsesAtAnswer == 1) break;
        }
        QCOMPARE(parsesAtAnswer, 1);
        QCOMPARE(givenUp->source, MobileLookupResult::Source::Offline);
        QVERIFY2(givenUp->serviceProblem.contains(u"秒未完成"_s),
                 qPrintable(givenUp->serviceProblem));

        server.Handler = [](const QByteArray&) { return Page(kGoodPage); };
        service.setLimits(MobileLookupLimits());
        const auto next = LookUp(service, u"13800138000"_s);
        QVERIFY(next);
        QCOMPARE(next->source, MobileLookupResult::Source::Online);
        QCOMPARE(next->fields.province, u"广东"_s);
        // Its own page parses in a moment; the given-up one had most of its parse
        // still to run when this lookup began.
        QCOMPARE(parsesAtAnswer, 0);
    }

    // The program's end does not wait for a parse: the lookup's thread is asked to
    // stop, and the parse is left to the process's end.
    void exitDoesNotWaitForParse() {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kExitChildVariable), u"1"_s);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput();
        qInfo("%s", output.trimmed().constData());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(output.contains("parses running 1"), output.constData());
    }

    void destroyingWhileRunningIsSafe() {
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) {
            Answer answer;
            answer.silent = true;
            return answer;
        };
        auto service = std::make_unique<MobileLookupService>(AddressOf(server));
        service->lookUp(u"13800138000"_s);
        QTRY_COMPARE_WITH_TIMEOUT(server.Targets.size(), 1, 5000);
        service.reset();
        // The given-up fetch ends on its own, and its connection with it.
        QTRY_COMPARE_WITH_TIMEOUT(MobileLookupService::runningFetches(), 0, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections, 0, 5000);
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kExitChildVariable)) return RunExitChild(argc, argv);
    QCoreApplication app(argc, argv);
    MobileLookupServiceTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "MobileLookupServiceTest.moc"
