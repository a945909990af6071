// The mobile number lookup window: what it shows for each answer of the lookup
// service (a server on 127.0.0.1 inside this process) and of the offline data.
// The fetch itself, with its bounds, is tested with the service.
//
// With QUILLOT_MOBILE_SCREENSHOTS=<folder> set, the program instead walks the
// window through an offline answer, an online one and a failing service, and
// saves a PNG of each there (scripts/screenshots_mobile.sh runs it under Xvfb).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "WindowChecks.h"
#include "core/IniFile.h"
#include "tests/platform/LocalHttpServer.h"
#include "ui/MobileLookupDialog.h"

using namespace quillot;
using namespace quillot::testing;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Expected when the service fails and the offline data has no answer for the number either. The
// rows of the last answer then stay in view, unlike with kNumberRefused.
const QString kRequestFailed = u"请求百度查询页面失败，请检查网络是否正常！"_s;
const QString kNumberRefused = u"手机号码输入错误，请重新输入！"_s;

// The order fixes what ShownValues returns: index 1 is the province and index 2 the city. Tests
// compare whole lists and pick single values by these positions, so a reordering here must be
// followed there.
const char* const kFieldNames[] = {"mobileField",   "provinceField", "cityField",
                                   "areaCodeField", "postCodeField", "cardTypeField"};
const char* const kCaptionNames[] = {"mobileCaption",   "provinceCaption", "cityCaption",
                                     "areaCodeCaption", "postCodeCaption", "cardTypeCaption"};

// An absolute __FILE__ passes through absoluteFilePath unchanged; a relative one is resolved
// against the folder two levels above the program. The fixtures are then looked up beside this
// source file. Needs the QApplication to exist, because applicationDirPath depends on it. A file
// that cannot be opened ends the program through qFatal.
QByteArray ReadFixture(const QString& name) {
    // A compiler cache may turn this file's path into one relative to the top of
    // the build tree, two levels above this program.
    const QString source = QDir(QCoreApplication::applicationDirPath() + u"/../.."_s)
                               .absoluteFilePath(QString::fromUtf8(__FILE__));
    QFile file(QFileInfo(source).absolutePath() + u"/fixtures/mobile/"_s + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QLineEdit* NumberEdit(const QWidget& window) {
    return Child<QLineEdit>(window, "numberEdit");
}
QPushButton* LookUpButton(const QWidget& window) {
    return Child<QPushButton>(window, "lookUpButton");
}
QLabel* ErrorLabel(const QWidget& window) {
    return Child<QLabel>(window, "errorLabel");
}
QString Note(const QWidget& window) {
    return Child<QLabel>(window, "sourceNote")->text();
}

// The texts in the order of kFieldNames: number, province, city, area code, post code, card type.
// Hidden fields are read too, so this says nothing about what is in view; RowsVisible answers
// that.
QStringList ShownValues(const QWidget& window) {
    QStringList values;
    for (const char* name : kFieldNames) values.append(Child<QLineEdit>(window, name)->text());
    return values;
}

// Every result caption and field visible (true) or every one hidden (false);
// nothing when they disagree.
std::optional<bool> RowsVisible(const QWidget& window) {
    // Each visible widget adds 1. Six fields and six captions give 12 when all are shown; a sum
    // such as 11 means one is out of step and yields nullopt, which equals neither true nor false
    // in a comparison. A row added to the two name arrays changes the 12 as well.
    int visible = 0;
    for (const char* name : kFieldNames) visible += Child<QWidget>(window, name)->isVisible();
    for (const char* name : kCaptionNames) visible += Child<QWidget>(window, name)->isVisible();
    if (visible == 0) return false;
    if (visible == 12) return true;
    return std::nullopt;
}

// Deliberately unlike the offline data, which places 13800138000 in 北京市 with area code 010. The
// values on show therefore tell which source answered.
Answer ShenzhenPage() {
    return Page(
        LookupPage(u"13800138000"_s, u"广东"_s, u"深圳"_s, u"0755"_s, u"518000"_s, u"全球通"_s));
}

// Types the number, presses the button and waits until the outcome is shown.
bool LookUp(MobileLookupDialog& window, const QString& number, int waitMs = 10000) {
    // The spy must exist before the click, or an outcome signalled during the click itself would
    // be missed.
    QSignalSpy finished(&window, &MobileLookupDialog::lookupFinished);
    NumberEdit(window)->setText(number);
    QTest::mouseClick(LookUpButton(window), Qt::LeftButton);
    // Wait only notices signals emitted after it starts, so the count is looked at first. False
    // means that no outcome came within waitMs.
    return finished.count() == 1 || finished.wait(waitMs);
}

// A window over a data file whose lookup address is `setting` (none when empty).
std::unique_ptr<MobileLookupDialog> OpenWindow(const QTemporaryDir& dir, const QString& setting) {
    const std::filesystem::path dataFile = dir.filePath(u"System.ini"_s).toStdString();
    // The tests share one folder, so the file of the test before is removed first; otherwise its
    // address would still apply when `setting` is empty. Removing a file that does not exist is no
    // error.
    std::filesystem::remove(dataFile);
    if (!setting.isEmpty() &&
        !IniFile(dataFile)
             .writeString(kMobileLookupSection, kMobileLookupBaseKey, setting.toStdString())
             .ok) {
        qFatal("cannot write System.ini");
    }
    // Built only after the setting is written, since tests read the address from the note as soon
    // as the window is open.
    auto window = std::make_unique<MobileLookupDialog>(dataFile);
    window->show();
    return window;
}

}  // namespace

// Tests drive the window through its own widgets and judge it by the texts and visibility they
// read back. Where a LocalHttpServer is used it is declared before the window, so at the end of
// the test the window is destroyed first and the server outlives it.
class MobileLookupDialogTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tempDir_;

private slots:
    void initTestCase() {
        QVERIFY(tempDir_.isValid());
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void opensEmptyWithResultsHidden() {
        LocalHttpServer server;
        auto window = OpenWindow(tempDir_, server.Base());
        QCOMPARE(window->windowTitle(), u"百度手机号码查询"_s);
        QVERIFY(NumberEdit(*window)->text().isEmpty());
        QCOMPARE(RowsVisible(*window), std::optional<bool>(false));
        QVERIFY(!ErrorLabel(*window)->isVisible());
        QVERIFY(LookUpButton(*window)->isEnabled());
        QCOMPARE(Note(*window), u"查询服务: 127.0.0.1:%1"_s.arg(server.Port()));
        QVERIFY(server.Targets.isEmpty());
    }

    void layoutKeepsEveryControlWholeAndApart_data() { quillot::testing::AddFontRows(); }
    void layoutKeepsEveryControlWholeAndApart() {
        QFETCH(int, points);
        // Set before the window is built, so that its layout is made at this size from the start.
        const quillot::testing::ApplicationFontSize font(points);
        auto window = OpenWindow(tempDir_, {});
        // With the rows of an answer, then with the refusal in their place.
        for (const QString& number : {u"13912345678"_s, u"1234567"_s}) {
            QVERIFY(LookUp(*window, number));
            const QStringList faults = quillot::testing::LayoutFaults(*window);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
        }
    }

    // --- Without a service ------------------------------------------------------------

    void answersOfflineWhenNoServiceIsSet() {
        auto window = OpenWindow(tempDir_, {});
        QVERIFY(Note(*window).contains(u"未设置查询服务"_s));
        QVERIFY(LookUp(*window, u"13912345678"_s));
        // The offline data gives no post code, so that field is expected empty; a null QString
        // compares equal to an empty one.
        QCOMPARE(ShownValues(*window), (QStringList{u"13912345678"_s, u"江苏省"_s, u"常州市"_s,
                                                    u"0519"_s, QString(), u"中国移动"_s}));
        QCOMPARE(RowsVisible(*window), std::optional<bool>(true));
        QVERIFY(!ErrorLabel(*window)->isVisible());
        QVERIFY(Note(*window).contains(u"本机号段数据"_s));

        // An invalid number hides the rows and says so.
        QVERIFY(LookUp(*window, u"1234567"_s));
        QCOMPARE(RowsVisible(*window), std::optional<bool>(false));
        QVERIFY(ErrorLabel(*window)->isVisible());
        QCOMPARE(ErrorLabel(*window)->text(), kNumberRefused);
    }

    void malformedAddressIsReported_data() {
        QTest::addColumn<QString>("setting");
        // Ports end at 65535.
        QTest::newRow("port out of range") << "http://127.0.0.1:99999";
        QTest::newRow("no scheme") << "lookup.example.com";
        // A path as such is not the trouble: the address ending in /baidu.aspx is accepted in
        // showsServiceAnswerReadFromGb2312Page.
        QTest::newRow("another page") << "http://lookup.example.com/index.html";
    }
    void malformedAddressIsReported() {
        QFETCH(QString, setting);
        auto window = OpenWindow(tempDir_, setting);
        const QString reported = u"查询服务地址设置错误: "_s + setting;
        QVERIFY2(Note(*window).startsWith(reported), qPrintable(Note(*window)));
        // Lookups still answer, from the offline data, and keep saying why.
        QVERIFY(LookUp(*window, u"13800138000"_s));
        QCOMPARE(ShownValues(*window).value(1), u"北京市"_s);
        QVERIFY(Note(*window).startsWith(reported));
        QVERIFY(Note(*window).contains(u"本机号段数据"_s));
    }

    // --- With a service ---------------------------------------------------------------

    void showsServiceAnswerReadFromGb2312Page() {
        LocalHttpServer server;
        // The fixture's bytes are sent undecoded, so turning GB2312 into the right characters is
        // left to the code under test.
        server.Handler = [](const QByteArray&) { return Page(ReadFixture("success_gb2312.html")); };
        // The full lookup address is accepted as the setting.
        auto window = OpenWindow(tempDir_, server.Base() + u"/baidu.aspx"_s);

        QVERIFY(LookUp(*window, u"13800138000"_s));
        // One request, with the path appearing once although the setting already ended in it.
        QCOMPARE(server.Targets, QList<QByteArray>{"/baidu.aspx?m=13800138000"});
        // The page's script never ran.
        QCOMPARE(ShownValues(*window), (QStringList{u"13800138000"_s, u"广东"_s, u"深圳"_s,
                                                    u"0755"_s, u"518000"_s, u"移动全球通<GSM>"_s}));
        QCOMPARE(RowsVisible(*window), std::optional<bool>(true));
        QVERIFY(!ErrorLabel(*window)->isVisible());
        QVERIFY(LookUpButton(*window)->isEnabled());
        QVERIFY(Note(*window).contains(u"查询服务 127.0.0.1"_s));
    }

    void emptyMobileElementHidesEarlierResults() {
        LocalHttpServer server;
        auto window = OpenWindow(tempDir_, server.Base());
        server.Handler = [](const QByteArray&) { return ShenzhenPage(); };
        QVERIFY(LookUp(*window, u"13800138000"_s));
        QCOMPARE(RowsVisible(*window), std::optional<bool>(true));

        server.Handler = [](const QByteArray&) {
            // The mobile element holds a single space, which must count as empty. The service did
            // answer here, so the number is refused and the earlier rows go, rather than staying
            // as they do after a failed request.
            return Page(LookupPage(u" "_s, {}, {}, {}, {}, {}));
        };
        QVERIFY(LookUp(*window, u"12"_s));
        QCOMPARE(RowsVisible(*window), std::optional<bool>(false));
        QCOMPARE(ErrorLabel(*window)->text(), kNumberRefused);
        QVERIFY(ErrorLabel(*window)->isVisible());
    }

    void failedServiceGivesOfflineAnswerWithNote() {
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) {
            Answer answer = Page("<h1>Server Error</h1>");
            // The status decides: the page arrives whole, yet the lookup counts as failed and the
            // offline data answers.
            answer.status = 500;
            return answer;
        };
        auto window = OpenWindow(tempDir_, server.Base());
        QVERIFY(LookUp(*window, u"13800138000"_s));
        QCOMPARE(ShownValues(*window), (QStringList{u"13800138000"_s, u"北京市"_s, u"北京市"_s,
                                                    u"010"_s, QString(), u"中国移动"_s}));
        QCOMPARE(RowsVisible(*window), std::optional<bool>(true));
        QVERIFY(!ErrorLabel(*window)->isVisible());
        QVERIFY2(Note(*window).contains(u"请求查询服务失败: HTTP 500"_s),
                 qPrintable(Note(*window)));
        QVERIFY(Note(*window).contains(u"本机号段数据"_s));
    }

    void failedServiceAndUnknownNumberKeepEarlierResults() {
        LocalHttpServer server;
        auto window = OpenWindow(tempDir_, server.Base());
        server.Handler = [](const QByteArray&) { return ShenzhenPage(); };
        QVERIFY(LookUp(*window, u"13800138000"_s));
        const QStringList before = ShownValues(*window);

        // From here on connections are refused, and the offline data has nothing for 12345, so
        // neither source can answer.
        server.StopListening();
        QVERIFY(LookUp(*window, u"12345"_s));
        QVERIFY(ErrorLabel(*window)->isVisible());
        QCOMPARE(ErrorLabel(*window)->text(), kRequestFailed);
        QCOMPARE(RowsVisible(*window), std::optional<bool>(true));
        QCOMPARE(ShownValues(*window), before);
        QVERIFY(Note(*window).contains(u"无法连接"_s));
    }

    void longValuesShowTheirBeginning() {
        LocalHttpServer server;
        const QString longCard = u"raw=13800138000&type=全球通&extra=0123456789"_s;
        server.Handler = [&](const QByteArray&) {
            return Page(LookupPage(u"13800138000"_s, u"广东"_s, u"深圳"_s, u"0755"_s, u"518000"_s,
                                   longCard.toHtmlEscaped()));
        };
        auto window = OpenWindow(tempDir_, server.Base());
        QVERIFY(LookUp(*window, u"13800138000"_s));
        auto* card = Child<QLineEdit>(*window, "cardTypeField");
        QCOMPARE(card->text(), longCard);
        // Makes sure the text really is too wide for the field; if it fitted, the cursor check
        // below would prove nothing.
        QVERIFY(card->fontMetrics().horizontalAdvance(longCard) > card->width());
        // QLineEdit's setText leaves the cursor at the end and scrolls there. Position 0 keeps the
        // beginning in view.
        QCOMPARE(card->cursorPosition(), 0);
    }

    void enterStartsLookupAndFocusReturnsToNumber() {
        auto window = OpenWindow(tempDir_, {});
        window->activateWindow();
        // Keyboard focus is only given within the active window, so the checks below depend on
        // this.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QSignalSpy finished(window.get(), &MobileLookupDialog::lookupFinished);

        NumberEdit(*window)->setText(u"13912345678"_s);
        NumberEdit(*window)->setFocus();
        QTest::keyClick(NumberEdit(*window), Qt::Key_Return);
        // Unlike LookUp, this does not look at the count first, so it also needs the offline
        // outcome to be signalled from the event loop and not during the key press.
        QVERIFY(finished.wait(5000));
        QCOMPARE(ShownValues(*window).value(2), u"常州市"_s);
        QVERIFY(window->isVisible());  // Enter did not close the dialog

        // After a lookup started with the button, the number field has the focus again.
        LookUpButton(*window)->setFocus();
        QTest::mouseClick(LookUpButton(*window), Qt::LeftButton);
        QVERIFY(finished.wait(5000));
        // Retried, because the focus may return a little after the signal.
        QTRY_VERIFY(NumberEdit(*window)->hasFocus());
    }

    void buttonDisabledWhileWaiting() {
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) {
            Answer answer = ShenzhenPage();
            // Must stay well above the time the checks below take, including their 100 ms wait, or
            // the lookup would be over before they look.
            answer.delayMilliseconds = 600;
            return answer;
        };
        auto window = OpenWindow(tempDir_, server.Base());
        QSignalSpy finished(window.get(), &MobileLookupDialog::lookupFinished);
        NumberEdit(*window)->setText(u"13800138000"_s);
        QTest::mouseClick(LookUpButton(*window), Qt::LeftButton);
        QVERIFY(!LookUpButton(*window)->isEnabled());

        // The event loop keeps running while the answer is awaited: the request
        // arrives, the window moves, and a second press (or call) starts nothing.
        QTRY_COMPARE_WITH_TIMEOUT(server.Targets.size(), 1, 5000);
        const QPoint moved = window->pos() + QPoint(30, 20);
        window->move(moved);
        QTest::mouseClick(LookUpButton(*window), Qt::LeftButton);
        // Called directly, since the disabled button already swallows the click and would hide a
        // missing check in lookUp itself.
        window->lookUp();
        QTest::qWait(100);
        QCOMPARE(window->pos(), moved);
        QCOMPARE(finished.count(), 0);

        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(LookUpButton(*window)->isEnabled());
        // Counted after the outcome, so a request started by the second press or the call would
        // have shown up here.
        QCOMPARE(server.Targets.size(), 1);
    }

    void closingWhileWaitingIsSafe() {
        LocalHttpServer server;
        server.Handler = [](const QByteArray&) {
            Answer answer;
            // The request is taken but never answered, which leaves the fetch pending when the
            // window is destroyed.
            answer.silent = true;
            return answer;
        };
        auto window = OpenWindow(tempDir_, server.Base());
        NumberEdit(*window)->setText(u"13800138000"_s);
        QTest::mouseClick(LookUpButton(*window), Qt::LeftButton);
        // Without this wait the window could be gone before the request had reached the server.
        QTRY_COMPARE_WITH_TIMEOUT(server.Targets.size(), 1, 5000);
        window.reset();
        // The given-up fetch ends and closes its connection; nothing reaches the
        // destroyed window.
        QTRY_COMPARE_WITH_TIMEOUT(MobileLookupService::runningFetches(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections, 0, 5000);
    }
};

namespace {

// Walks the window through an offline answer, an online one and a failing
// service, and saves a screenshot of each.
int TakeScreenshots(const QString& folder) {
    QDir().mkpath(folder);
    QTemporaryDir temp;
    LocalHttpServer server;
    const QByteArray success = ReadFixture("success_gb2312.html");
    server.Handler = [&](const QByteArray& target) {
        // Other numbers get silence, so 18612345678 runs into the time limit further down.
        if (target.endsWith("m=13800138000")) return Page(success);
        Answer answer;
        answer.silent = true;
        return answer;
    };

    int failures = 0;
    auto shoot = [&](MobileLookupDialog& window, const QString& name) {
        QTest::qWait(200);
        // Grabs what the screen shows at that place, so the window must be painted and uncovered.
        // Hence the pause before it, and the reset of one window before the next opens at the same
        // position.
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        if (!shot.save(folder + u"/mobile-"_s + name + u".png"_s)) ++failures;
    };
    auto open = [&](const QString& setting) {
        auto window = OpenWindow(temp, setting);
        window->move(40, 40);
        if (!QTest::qWaitForWindowExposed(window.get())) ++failures;
        return window;
    };

    auto offline = open({});
    if (!LookUp(*offline, u"13912345678"_s)) ++failures;
    shoot(*offline, u"1-offline"_s);
    offline.reset();

    auto online = open(server.Base());
    // Two seconds, well below the ten that LookUp waits, so the timeout is reported as an outcome
    // before LookUp gives up.
    online->service().setLimits({.timeLimit = 2s});
    if (!LookUp(*online, u"13800138000"_s)) ++failures;
    shoot(*online, u"2-online"_s);
    if (!LookUp(*online, u"18612345678"_s)) ++failures;
    shoot(*online, u"3-service-timed-out"_s);
    online.reset();

    auto malformed = open(u"http://127.0.0.1:99999"_s);
    if (!LookUp(*malformed, u"17726001234"_s)) ++failures;
    shoot(*malformed, u"4-malformed-address"_s);
    return failures;
}

}  // namespace

// Written out instead of QTEST_MAIN because of the screenshot mode. An unset variable and an empty
// one both run the tests.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString screenshots = qEnvironmentVariable("QUILLOT_MOBILE_SCREENSHOTS");
    if (!screenshots.isEmpty()) {
        // Repeated from initTestCase, which does not run in this mode.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        return TakeScreenshots(screenshots);
    }
    MobileLookupDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MobileLookupDialogTest.moc"
