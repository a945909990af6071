// The mobile number lookup window against a real HTTP server on 127.0.0.1 run
// inside this process, plus the page decoding and text reading it relies on.
//
// With QUILLOT_MOBILE_SCREENSHOTS=<folder> set, the program instead walks the
// window through a successful lookup and each failure and saves a PNG of every
// outcome there (scripts/screenshots_mobile.sh runs it under Xvfb).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/IniFile.h"
#include "ui/BaiDuMobile_Search.h"
#include "ui/HtmlText.h"

using namespace quillot;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

QString FixturePath(const QString& name) {
    return QStringLiteral(QUILLOT_SOURCE_DIR "/tests/ui/fixtures/mobile/") + name;
}

QByteArray ReadFixture(const QString& name) {
    QFile file(FixturePath(name));
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray Utf8Page(const QString& body) {
    return (u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>查询</title></head>"_s
            u"<body>"_s +
            body + u"</body></html>"_s)
        .toUtf8();
}

QByteArray FullUtf8Page(const QString& mobile, const QString& province, const QString& city,
                        const QString& areaCode, const QString& postCode, const QString& card) {
    return Utf8Page(QStringLiteral("<span id=\"txtMobile\">%1</span><span id=\"txtProvince\">%2"
                                   "</span><span id=\"txtCity\">%3</span><span "
                                   "id=\"txtAreaCode\">%4</span><span id=\"txtPostCode\">%5"
                                   "</span><span id=\"txtCard\">%6</span>")
                        .arg(mobile, province, city, areaCode, postCode, card));
}

// What the server does with one request.
struct Answer {
    int status = 200;
    QByteArray reason = "OK";
    QByteArray contentType = "text/html";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool sendContentLength = true;
    bool silent = false;        // read the request and never answer
    int delayMilliseconds = 0;  // answer this much later
};

Answer Page(const QByteArray& body, const QByteArray& contentType = "text/html") {
    Answer answer;
    answer.body = body;
    answer.contentType = contentType;
    return answer;
}

Answer Redirect(const QByteArray& location) {
    Answer answer;
    answer.status = 302;
    answer.reason = "Found";
    answer.headers.append({"Location", location});
    return answer;
}

// A small HTTP/1.1 server on 127.0.0.1 that records every request target.
class FixtureServer : public QObject {
public:
    std::function<Answer(const QByteArray& target)> Handler;
    QList<QByteArray> Targets;

    FixtureServer() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("cannot listen on 127.0.0.1");
        port_ = server_.serverPort();
    }

    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    void StopListening() { server_.close(); }

private:
    void Read(QTcpSocket* socket) {
        // One request per connection, as "Connection: close" announces.
        if (socket->property("answered").toBool()) return;
        QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            socket->setProperty("request", buffer);
            return;
        }
        socket->setProperty("answered", true);
        const QByteArray target = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        Targets.append(target);
        const Answer answer = Handler ? Handler(target) : Answer{};
        if (answer.silent) return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                              answer.reason + "\r\nContent-Type: " + answer.contentType + "\r\n";
        if (answer.sendContentLength) {
            response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        }
        for (const auto& [name, value] : answer.headers) response += name + ": " + value + "\r\n";
        response += "Connection: close\r\n\r\n" + answer.body;
        QPointer<QTcpSocket> guarded(socket);
        auto send = [guarded, response] {
            if (!guarded) return;
            guarded->write(response);
            guarded->disconnectFromHost();
        };
        if (answer.delayMilliseconds > 0) {
            QTimer::singleShot(answer.delayMilliseconds, this, send);
        } else {
            send();
        }
    }

    QTcpServer server_;
    quint16 port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
quint16 ClosedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) qFatal("cannot listen on 127.0.0.1");
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

struct ResultRows {
    QString mobile, province, city, areaCode, postCode, card;
};

ResultRows ShownValues(const TFrm_BaiDuMobile_Search& window) {
    return {window.edt_Mob->text(),      window.edt_Province->text(),
            window.edt_city->text(),     window.edt_TelDistrict->text(),
            window.edt_Postcode->text(), window.edt_CardType->text()};
}

QList<QWidget*> ResultWidgets(const TFrm_BaiDuMobile_Search& window) {
    return {window.Label2,   window.Label3,          window.Label4,       window.Label5,
            window.Label6,   window.Label7,          window.edt_Mob,      window.edt_Province,
            window.edt_city, window.edt_TelDistrict, window.edt_Postcode, window.edt_CardType};
}

// Every result caption and field visible (true) or every one hidden (false);
// nothing when they disagree.
std::optional<bool> RowsVisible(const TFrm_BaiDuMobile_Search& window) {
    int visible = 0;
    const auto widgets = ResultWidgets(window);
    for (QWidget* widget : widgets) visible += widget->isVisible() ? 1 : 0;
    if (visible == 0) return false;
    if (visible == widgets.size()) return true;
    return std::nullopt;
}

const QString kRequestFailed = QStringLiteral("请求百度查询页面失败，请检查网络是否正常！");
const QString kNumberRefused = QStringLiteral("手机号码输入错误，请重新输入！");

// Types the number, presses the button and waits until the outcome is shown.
bool LookUp(TFrm_BaiDuMobile_Search& window, const QString& number, int waitMs = 10000) {
    QSignalSpy finished(&window, &TFrm_BaiDuMobile_Search::LookupFinished);
    window.edt_Mobile->setText(number);
    QTest::mouseClick(window.btn_Query, Qt::LeftButton);
    return finished.count() == 1 || finished.wait(waitMs);
}

}  // namespace

class BaiDuMobileSearchTest : public QObject {
    Q_OBJECT

private:
    std::filesystem::path DataFile() const {
        return std::filesystem::path(tempDir_.path().toStdString()) / "System.ini";
    }

    std::unique_ptr<TFrm_BaiDuMobile_Search> OpenWindow(const QString& base) {
        std::filesystem::remove(DataFile());
        if (!WriteMobileLookupBase(DataFile(), base)) qFatal("cannot write System.ini");
        auto window = std::make_unique<TFrm_BaiDuMobile_Search>(DataFile());
        window->show();
        return window;
    }

    QTemporaryDir tempDir_;

private slots:
    void initTestCase() {
        QVERIFY(tempDir_.isValid());
        // Straight to 127.0.0.1, whatever proxy the environment names.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    // --- Reading the page -------------------------------------------------------

    void decodesPageByDeclaredCharset_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");

        const QString name = QStringLiteral("朱镕基");  // 镕 is in GBK, not in GB2312
        auto gb = [](const QString& text) {
            QStringEncoder encoder("GB18030");
            return QByteArray(encoder.encode(text));
        };
        QTest::newRow("meta charset gb2312, GBK-only character")
            << gb(u"<meta charset=\"gb2312\"><p id=a>"_s + name) << QByteArray("text/html") << name;
        QTest::newRow("http-equiv gbk")
            << gb(u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\"><p>"_s +
                  name)
            << QByteArray() << name;
        QTest::newRow("header charset outranks meta")
            << gb(u"<meta charset=\"utf-8\"><p>"_s + name) << QByteArray("text/html; charset=gbk")
            << name;
        QTest::newRow("quoted header charset")
            << gb(u"<p>"_s + name) << QByteArray("text/html; charset=\"GB2312\"") << name;
        QTest::newRow("byte order mark outranks everything")
            << QByteArray("\xEF\xBB\xBF") + (u"<meta charset=\"gb2312\"><p>"_s + name).toUtf8()
            << QByteArray("text/html; charset=gbk") << name;
        QTest::newRow("no declaration is UTF-8")
            << (u"<p>"_s + name).toUtf8() << QByteArray("text/html") << name;
        QTest::newRow("unknown charset falls back to UTF-8")
            << (u"<meta charset=\"no-such-charset\"><p>"_s + name).toUtf8() << QByteArray() << name;
    }
    void decodesPageByDeclaredCharset() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        const QString text = DecodeHtmlPage(bytes, contentType);
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
    }

    void readsRenderedTextById_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("expected");

        QTest::newRow("markup removed, spaces collapsed")
            << "<p id=a>  Hello <b>big</b>\n\t  <i>world</i>  </p>"
            << "a" << true << "Hello big world";
        QTest::newRow("entities decoded") << "<span id=a>&lt;GSM&gt; &amp; 3G</span>"
                                          << "a" << true << "<GSM> & 3G";
        QTest::newRow("only white space is empty") << "<span id=a> \n\t </span>"
                                                   << "a" << true << "";
        QTest::newRow("no content is empty") << "<span id=a></span>"
                                             << "a" << true << "";
        QTest::newRow("comment is not text") << "<span id=a><!-- 13800138000 --></span>"
                                             << "a" << true << "";
        QTest::newRow("script and style left out")
            << "<div id=a><script>document.write('x')</script>text<style>p{}</style></div>"
            << "a" << true << "text";
        QTest::newRow("br is a line break") << "<div id=a>one<br>two</div>"
                                            << "a" << true << "one\ntwo";
        QTest::newRow("blocks on lines of their own")
            << "<div id=a>a<div>b</div><div>c</div>d</div>"
            << "a" << true << "a\nb\nc\nd";
        QTest::newRow("table cells separated by tabs")
            << "<table><tr id=a><td>1</td><td> 2 </td></tr></table>"
            << "a" << true << "1\t2";
        QTest::newRow("first of two elements with the id") << "<i id=a>first</i><i id=a>second</i>"
                                                           << "a" << true << "first";
        QTest::newRow("id compared exactly") << "<i id=A>x</i>"
                                             << "a" << false << "";
        QTest::newRow("name attribute is not an id") << "<input name=a><i>x</i>"
                                                     << "a" << false << "";
        QTest::newRow("element missing") << "<i id=b>x</i>"
                                         << "a" << false << "";
        QTest::newRow("template contents are not in the page")
            << "<template><i id=a>hidden</i></template><b id=a>shown</b>"
            << "a" << true << "shown";
        QTest::newRow("element inside a script is not an element")
            << "<script>'<i id=a>x</i>'</script>"
            << "a" << false << "";
        QTest::newRow("deeply nested element")
            << u"<div>"_s.repeated(3000) + u"<span id=a>deep <b>text</b></span>"_s << "a" << true
            << "deep text";
    }
    void readsRenderedTextById() {
        QFETCH(QString, html);
        QFETCH(QString, id);
        QFETCH(bool, found);
        QFETCH(QString, expected);
        const HtmlDocument document(html);
        const std::optional<QString> text = document.InnerTextById(id.toStdString());
        QCOMPARE(text.has_value(), found);
        if (found) QCOMPARE(*text, expected);
    }

    void pageWithTooManyTagsIsNotParsed() {
        // 200 000 nested elements would keep gumbo busy for hours.
        const QString hostile =
            u"<span id=a>x</span>"_s + u"<div>"_s.repeated(HtmlDocument::kMaxStartTags);
        const HtmlDocument refused(hostile);
        QVERIFY(!refused.IsParsed());
        QCOMPARE(refused.InnerTextById("a"), std::nullopt);

        const QString busy =
            u"<span id=a>x</span>"_s + u"<p>"_s.repeated(HtmlDocument::kMaxStartTags - 1);
        const HtmlDocument accepted(busy);
        QVERIFY(accepted.IsParsed());
        QCOMPARE(accepted.InnerTextById("a"), std::optional<QString>(u"x"_s));
    }

    // --- The service's base address ----------------------------------------------

    void baseAddressSetting_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("used");  // empty: the default
        QTest::newRow("http with port") << "http://127.0.0.1:8080"
                                        << "http://127.0.0.1:8080";
        QTest::newRow("https, case and slash normalised") << "  HTTPS://Lookup.Example.COM/ "
                                                          << "https://lookup.example.com";
        QTest::newRow("ftp refused") << "ftp://127.0.0.1"
                                     << "";
        QTest::newRow("file refused") << "file:///etc/passwd"
                                      << "";
        QTest::newRow("javascript refused") << "javascript:alert(1)"
                                            << "";
        QTest::newRow("garbage refused") << "garbage"
                                         << "";
        QTest::newRow("no host refused") << "http://"
                                         << "";
        QTest::newRow("user info refused") << "http://user:secret@127.0.0.1"
                                           << "";
        QTest::newRow("path refused") << "http://127.0.0.1/other"
                                      << "";
        QTest::newRow("query refused") << "http://127.0.0.1/?m=1"
                                       << "";
        QTest::newRow("fragment refused") << "http://127.0.0.1#x"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void baseAddressSetting() {
        QFETCH(QString, stored);
        QFETCH(QString, used);
        const QUrl expected(used.isEmpty() ? QString::fromLatin1(kDefaultMobileLookupBase) : used);

        // Whatever a user wrote into the file by hand.
        std::filesystem::remove(DataFile());
        QVERIFY(IniFile(DataFile())
                    .WriteString(kMobileLookupSection, kMobileLookupBaseKey, stored.toStdString())
                    .ok);
        QCOMPARE(ReadMobileLookupBase(DataFile()), expected);
        TFrm_BaiDuMobile_Search window(DataFile());
        QCOMPARE(window.BaseAddress(), expected);

        // Writing through the program refuses what it would not use.
        std::filesystem::remove(DataFile());
        const IoStatus written = WriteMobileLookupBase(DataFile(), stored);
        QCOMPARE(written.ok, !used.isEmpty());
        if (used.isEmpty()) {
            QVERIFY(!std::filesystem::exists(DataFile()));
        } else {
            QCOMPARE(ReadMobileLookupBase(DataFile()), expected);
        }
    }

    void defaultBaseAddressWhenFileMissing() {
        std::filesystem::remove(DataFile());
        TFrm_BaiDuMobile_Search window(DataFile());
        QCOMPARE(window.BaseAddress(), QUrl(QString::fromLatin1(kDefaultMobileLookupBase)));
        QVERIFY(!std::filesystem::exists(DataFile()));  // opening writes nothing
    }

    // --- The window ---------------------------------------------------------------

    void opensEmptyWithResultsHidden() {
        FixtureServer server;
        auto window = OpenWindow(server.Base());
        QCOMPARE(window->windowTitle(), QStringLiteral("百度手机号码查询"));
        QVERIFY(window->edt_Mobile->text().isEmpty());
        QCOMPARE(RowsVisible(*window), std::optional<bool>(false));
        QVERIFY(!window->Lab_Error->isVisible());
        QVERIFY(window->btn_Query->isEnabled());
        QVERIFY(server.Targets.isEmpty());
    }

    void successfulLookupOfGb2312Page() {
        FixtureServer server;
        server.Handler = [](const QByteArray&) { return Page(ReadFixture("success_gb2312.html")); };
        auto window = OpenWindow(server.Base());

        QVERIFY(LookUp(*window, QStringLiteral("13800138000")));
        QCOMPARE(server.Targets, QList<QByteArray>{"/baidu.aspx?m=13800138000"});
        const ResultRows shown = ShownValues(*window);
        QCOMPARE(shown.mobile, QStringLiteral("13800138000"));  // the page's script never ran
        QCOMPARE(shown.province, QStringLiteral("广东"));
        QCOMPARE(shown.city, QStringLiteral("深圳"));
        QCOMPARE(shown.areaCode, QStringLiteral("0755"));
        QCOMPARE(shown.postCode, QStringLiteral("518000"));
        QCOMPARE(shown.card, QStringLiteral("移动全球通<GSM>"));
        QCOMPARE(RowsVisible(*window), std::optional<bool>(true));
        QVERIFY(!window->Lab_Error->isVisible());
        QVERIFY(window->btn_Query->isEnabled());
    }

    void emptyMobileElementHidesEarlierResults() {
        FixtureServer server;
        auto window = OpenWindow(server.Base());
        server.Handler = [](const QByteArray&) {
            return Page(FullUtf8Page("13800138000", "广东", "深圳", "0755", "518000", "全球通"));
        };
        QVERIFY(LookUp(*window, QStringLiteral("13800138000")));
        QCOMPARE(RowsVisible(*window), std::optional<bool>(true));

        server.Handler = [](const QByteArray&) {
            return Page(FullUtf8Page(" ", "", "", "", "", ""));
        };
        QVERIFY(LookUp(*window, QStringLiteral("12")));
        QCOMPARE(RowsVisible(*window), std::optional<bool>(false));
        QVERIFY(window->Lab_Error->isVisible());
        QCOMPARE(window->Lab_Error->text(), kNumberRefused);
        QVERIFY(window->btn_Query->isEnabled());

        // The next good answer brings the rows back and clears the message.
        server.Handler = [](const QByteArray&) {
            return Page(FullUtf8Page("13900139000", "北京", "北京", "010", "100000", "神州行"));
        };
        QVERIFY(LookUp(*window, QStringLiteral("13900139000")));
        QCOMPARE(RowsVisible(*window), std::optional<bool>(true));
        QCOMPARE(window->edt_Mob->text(), QStringLiteral("13900139000"));
        QVERIFY(!window->Lab_Error->isVisible());
    }

    void missingElementsGiveEmptyFields() {
        FixtureServer server;
        auto window = OpenWindow(server.Base());
        server.Handler = [](const QByteArray&) {
            return Page(FullUtf8Page("13800138000", "广东", "深圳", "0755", "518000", "全球通"));
        };
        QVERIFY(LookUp(*window, QStringLiteral("13800138000")));

        // Only the number and the city: the other four are emptied, not left over.
        server.Handler = [](const QByteArray&) {
            return Page(
                Utf8Page(QStringLiteral("<b id=\"txtCity\">杭州</b>"
                                        "<b id=\"txtMobile\">13700137000</b>"
                                        "<b id=\"txtCard\"></b>")));
        };
        QVERIFY(LookUp(*window, QStringLiteral("13700137000")));
        const ResultRows shown = ShownValues(*window);
        QCOMPARE(shown.mobile, QStringLiteral("13700137000"));
        QCOMPARE(shown.province, QString());
        QCOMPARE(shown.city, QStringLiteral("杭州"));
        QCOMPARE(shown.areaCode, QString());
        QCOMPARE(shown.postCode, QString());
        QCOMPARE(shown.card, QString());
        QCOMPARE(RowsVisible(*window), std::optional<bool>(true));
        QVERIFY(!window->Lab_Error->isVisible());
    }

    void requestFailuresKeepEarlierResults_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("page without txtMobile") << "other page";
        QTest::newRow("HTTP 404 even with a txtMobile in its page") << "404";
        QTest::newRow("HTTP 500") << "500";
        QTest::newRow("connection refused") << "refused";
        QTest::newRow("server never answers") << "silent";
        QTest::newRow("page over 2 MB") << "oversized";
        QTest::newRow("page over 2 MB without Content-Length") << "oversized unannounced";
        QTest::newRow("page with too many tags to read") << "too many tags";
        QTest::newRow("redirect to ftp") << "redirect ftp";
        QTest::newRow("endless redirects") << "redirect loop";
    }
    void requestFailuresKeepEarlierResults() {
        QFETCH(QString, failure);
        FixtureServer server;
        const QByteArray good =
            FullUtf8Page("13800138000", "广东", "深圳", "0755", "518000", "全球通");
        server.Handler = [&](const QByteArray&) { return Page(good); };
        auto window = OpenWindow(server.Base());
        window->SetTimeLimit(500ms);
        QVERIFY(LookUp(*window, QStringLiteral("13800138000")));
        const ResultRows before = ShownValues(*window);

        server.Handler = [&](const QByteArray& requestTarget) {
            Answer answer = Page(good);
            if (failure == u"other page"_s) {
                answer = Page(Utf8Page(QStringLiteral("<p id=\"txtProvince\">维护中</p>")));
            } else if (failure == u"404"_s || failure == u"500"_s) {
                answer.status = failure.toInt();
                answer.reason = "Error";
            } else if (failure == u"silent"_s) {
                answer.silent = true;
            } else if (failure.startsWith(u"oversized"_s)) {
                answer.body = good + QByteArray(TFrm_BaiDuMobile_Search::kMaxPageBytes, ' ');
                answer.sendContentLength = failure == u"oversized"_s;
            } else if (failure == u"too many tags"_s) {
                answer.body = good + QByteArray("<i>").repeated(HtmlDocument::kMaxStartTags);
            } else if (failure == u"redirect ftp"_s) {
                answer = Redirect("ftp://127.0.0.1/baidu.aspx");
            } else if (failure == u"redirect loop"_s) {
                answer =
                    Redirect(requestTarget.endsWith("x") ? requestTarget : requestTarget + "x");
            }
            return answer;
        };
        // Nothing listens on the port any more: the connection is refused.
        if (failure == u"refused"_s) server.StopListening();

        QVERIFY(LookUp(*window, QStringLiteral("13900139000")));
        if (failure == u"redirect loop"_s) {
            // The first lookup, the second one's request and the redirects allowed.
            QCOMPARE(server.Targets.size(), 2 + TFrm_BaiDuMobile_Search::kMaxRedirects);
        }
        QVERIFY(window->Lab_Error->isVisible());
        QCOMPARE(window->Lab_Error->text(), kRequestFailed);
        QVERIFY(window->btn_Query->isEnabled());
        QVERIFY(!window->IsLookupRunning());
        QCOMPARE(RowsVisible(*window), std::optional<bool>(true));
        const ResultRows after = ShownValues(*window);
        QCOMPARE(after.mobile, before.mobile);
        QCOMPARE(after.province, before.province);
        QCOMPARE(after.city, before.city);
        QCOMPARE(after.areaCode, before.areaCode);
        QCOMPARE(after.postCode, before.postCode);
        QCOMPARE(after.card, before.card);
    }

    void followsRedirectsToWebAddresses() {
        FixtureServer server;
        server.Handler = [&](const QByteArray& target) {
            if (target.startsWith("/baidu.aspx")) return Redirect("/moved/baidu.aspx");
            if (target == "/moved/baidu.aspx")
                return Redirect(server.Base().toUtf8() + "/final.aspx");
            return Page(FullUtf8Page("13800138000", "广东", "深圳", "0755", "518000", "全球通"));
        };
        auto window = OpenWindow(server.Base());
        QVERIFY(LookUp(*window, QStringLiteral("13800138000")));
        QCOMPARE(server.Targets.size(), 3);
        QCOMPARE(server.Targets.last(), QByteArray("/final.aspx"));
        QCOMPARE(window->edt_Province->text(), QStringLiteral("广东"));
        QVERIFY(!window->Lab_Error->isVisible());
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
        FixtureServer server;
        server.Handler = [](const QByteArray&) {
            return Page(FullUtf8Page("1", "", "", "", "", ""));
        };
        auto window = OpenWindow(server.Base());
        QVERIFY(LookUp(*window, typed));
        QCOMPARE(server.Targets, QList<QByteArray>{"/baidu.aspx?" + received});
    }

    void buttonDisabledWhileWaiting() {
        FixtureServer server;
        server.Handler = [](const QByteArray&) {
            Answer answer =
                Page(FullUtf8Page("13800138000", "广东", "深圳", "0755", "518000", "全球通"));
            answer.delayMilliseconds = 600;
            return answer;
        };
        auto window = OpenWindow(server.Base());
        QSignalSpy finished(window.get(), &TFrm_BaiDuMobile_Search::LookupFinished);
        window->edt_Mobile->setText(QStringLiteral("13800138000"));
        QTest::mouseClick(window->btn_Query, Qt::LeftButton);
        QVERIFY(!window->btn_Query->isEnabled());
        QVERIFY(window->IsLookupRunning());

        // The event loop keeps running while the answer is awaited: the request
        // arrives, the window moves, and a second press (or call) starts nothing.
        QTRY_COMPARE_WITH_TIMEOUT(server.Targets.size(), 1, 5000);
        const QPoint moved = window->pos() + QPoint(30, 20);
        window->move(moved);
        QTest::mouseClick(window->btn_Query, Qt::LeftButton);
        window->btn_QueryClick();
        QTest::qWait(100);
        QCOMPARE(window->pos(), moved);
        QVERIFY(!window->btn_Query->isEnabled());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(RowsVisible(*window), std::optional<bool>(false));

        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(window->btn_Query->isEnabled());
        QCOMPARE(window->edt_Province->text(), QStringLiteral("广东"));
        QCOMPARE(server.Targets.size(), 1);
    }

    void closingWhileWaitingIsSafe() {
        FixtureServer server;
        server.Handler = [](const QByteArray&) {
            Answer answer;
            answer.silent = true;
            return answer;
        };
        auto window = OpenWindow(server.Base());
        window->edt_Mobile->setText(QStringLiteral("13800138000"));
        QTest::mouseClick(window->btn_Query, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(server.Targets.size(), 1, 5000);
        window.reset();
        QTest::qWait(50);  // no late callback reaches the destroyed window
    }
};

namespace {

// Walks the window through every outcome and saves a screenshot of each.
int TakeScreenshots(const QString& folder) {
    QDir().mkpath(folder);
    QTemporaryDir temp;
    const std::filesystem::path dataFile =
        std::filesystem::path(temp.path().toStdString()) / "System.ini";

    FixtureServer server;
    const QByteArray success = ReadFixture("success_gb2312.html");
    server.Handler = [&](const QByteArray& target) {
        if (target.endsWith("m=13800138000")) return Page(success);
        if (target.endsWith("m=123")) return Page(FullUtf8Page("", "", "", "", "", ""));
        if (target.endsWith("m=maint"))
            return Page(Utf8Page(QStringLiteral("<h1>系统维护中</h1>")));
        if (target.endsWith("m=404")) {
            Answer answer = Page("<h1>Not Found</h1>");
            answer.status = 404;
            answer.reason = "Not Found";
            return answer;
        }
        if (target.endsWith("m=partial"))
            return Page(Utf8Page(
                QStringLiteral("<b id=\"txtMobile\">13700137000</b><b id=\"txtCity\">杭州</b>")));
        if (target.endsWith("m=wait")) {
            Answer answer = Page(success);
            answer.delayMilliseconds = 1500;
            return answer;
        }
        Answer answer;
        answer.silent = true;
        return answer;
    };

    int failures = 0;
    auto shoot = [&](TFrm_BaiDuMobile_Search& window, const QString& name) {
        QTest::qWait(200);
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        if (!shot.save(folder + u"/mobile-"_s + name + u".png"_s)) ++failures;
    };
    auto open = [&](const QString& base) {
        std::filesystem::remove(dataFile);
        if (!WriteMobileLookupBase(dataFile, base)) qFatal("cannot write System.ini");
        auto window = std::make_unique<TFrm_BaiDuMobile_Search>(dataFile);
        window->move(40, 40);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) ++failures;
        return window;
    };

    auto window = open(server.Base());
    window->SetTimeLimit(2s);
    shoot(*window, QStringLiteral("01-opened"));
    window->edt_Mobile->setText(QStringLiteral("wait"));
    QTest::mouseClick(window->btn_Query, Qt::LeftButton);
    shoot(*window, QStringLiteral("02-waiting"));
    QSignalSpy finished(window.get(), &TFrm_BaiDuMobile_Search::LookupFinished);
    if (!finished.wait(5000)) ++failures;

    const struct {
        const char* number;
        const char* name;
    } steps[] = {
        {"13800138000", "03-success"},
        {"maint", "04-no-txtMobile-after-success"},
        {"404", "05-http-404"},
        {"never", "06-time-limit"},
        {"partial", "07-missing-elements"},
        {"123", "08-empty-txtMobile"},
    };
    for (const auto& step : steps) {
        if (!LookUp(*window, QString::fromLatin1(step.number))) ++failures;
        shoot(*window, QString::fromLatin1(step.name));
    }

    auto refused = open(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort()));
    if (!LookUp(*refused, QStringLiteral("13800138000"))) ++failures;
    shoot(*refused, QStringLiteral("09-connection-refused"));
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString screenshots = qEnvironmentVariable("QUILLOT_MOBILE_SCREENSHOTS");
    if (!screenshots.isEmpty()) {
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        return TakeScreenshots(screenshots);
    }
    BaiDuMobileSearchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BaiDuMobile_SearchTest.moc"
