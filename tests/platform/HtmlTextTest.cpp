// Reading downloaded pages: decoding by charset, the rendered text of an element,
// and the bounds that keep the parser away from pages it would take minutes over.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStringEncoder>
#include <QTest>
#include <QThread>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "platform/HtmlText.h"

using namespace quillot;
using namespace Qt::StringLiterals;

// Lets the refusal be a column of test data, which Qt Test stores by metatype. The macro has to
// stand in the global namespace with the full name of the type.
Q_DECLARE_METATYPE(quillot::HtmlRefusal)

namespace {

// GB18030 takes in GBK and GB2312, so these bytes serve for pages labelled with any of the three.
QByteArray Gb18030(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

// The separator goes in front of each name, so the result can follow a tag name directly:
// Attributes(2) gives " a0 a1", and with a slash as separator "/a0/a1". The numbers keep all names
// different.
QString Attributes(int count, const QString& separator = u" "_s) {
    QString out;
    for (int i = 0; i < count; ++i) out += separator + u"a"_s + QString::number(i);
    return out;
}

// Formatting elements that differ in an attribute, which the parser keeps apart
// in its list of elements to reopen.
QString DistinctFormattingTags(int count) {
    // A count of 2 gives "<b a0><b a1>". HTML parsers keep at most three identical entries in that
    // list, so plain <b> tags would leave only three to reopen, however many were written.
    QString out;
    for (int i = 0; i < count; ++i) out += u"<b a"_s + QString::number(i) + u">"_s;
    return out;
}

// What reading a page cost, measured in a child process of its own so that the
// figures are the page's alone.
struct PageCost {
    bool ended = false;  // exited on its own, not killed as hung or by a signal
    // Stays -1 unless the child exits on its own. Real exit codes run from 0 to 255, so -1 cannot
    // be mistaken for an outcome.
    int exitCode = -1;
    double cpuSeconds = 0;
    long peakMegabytes = 0;
};

// Reads `html` in a forked child that gives the outcome of `read` as its exit code.
// The child may use at most 1 GB of data, so that a page that runs away fails the
// test instead of the machine; one that runs past `hangAfter` is killed.
template <typename Read>
PageCost CostOfReading(const QString& html, Read read,
                       std::chrono::seconds hangAfter = std::chrono::seconds(60)) {
    // The child gets a copy of this process, with the page already in memory, so `read` runs there
    // directly and nothing has to be passed over.
    const pid_t child = fork();
    if (child == 0) {
        // The test framework's crash handlers belong to the parent.
        for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTERM}) {
            // With the default action a crash ends the child by signal, which the parent sees as
            // not having exited, instead of running the report code inherited from the test
            // framework.
            std::signal(signal, SIG_DFL);
        }
        // Soft and hard limit are the same, so the child cannot raise its own limit again.
        const rlimit data{1024L * 1024 * 1024, 1024L * 1024 * 1024};
        setrlimit(RLIMIT_DATA, &data);
        // _exit skips the exit handlers and the buffered output copied from the parent, which
        // would otherwise run or be printed a second time. Only the low 8 bits reach the parent,
        // so `read` has to return a value from 0 to 255.
        _exit(read(html));
    }
    PageCost cost;
    // No child was made. The defaults go back with `ended` false, which the caller treats as a
    // failure.
    if (child < 0) return cost;
    // Measured in elapsed time and not in CPU time, so a child that is blocked and uses no CPU is
    // caught as well.
    const auto giveUp = std::chrono::steady_clock::now() + hangAfter;
    int status = 0;
    rusage usage{};
    // With WNOHANG the call gives 0 as long as the child runs. Once it has ended, the same call
    // collects it and fills in the usage of this one child.
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(child, SIGKILL);
            // The killed child still has to be collected, or it would remain as a zombie. `cost`
            // goes back untouched, with `ended` false and all figures at zero.
            wait4(child, &status, 0, &usage);
            return cost;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cost.ended = WIFEXITED(status);
    // The exit status has a meaning only for a child that exited; one ended by a signal keeps -1.
    cost.exitCode = cost.ended ? WEXITSTATUS(status) : -1;
    // User and system time together, with the microseconds scaled to seconds: 1 s and 250000 µs
    // make 1.25.
    cost.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Linux gives the peak in kilobytes, so 204800 becomes 200. The division rounds down.
    cost.peakMegabytes = usage.ru_maxrss / 1024;
    return cost;
}

}  // namespace

// A slot whose name ends in _data fills a table, and the slot of the same name without the ending
// runs once for each row. A page passes through two steps: DecodeHtmlPage turns bytes into text,
// and HtmlDocument checks the text against its bounds before parsing it. A refused document gives
// no text for any id.
class HtmlTextTest : public QObject {
    Q_OBJECT

private slots:
    void decodesPageByDeclaredCharset_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");

        const QString name = QStringLiteral("朱镕基");  // 镕 is in GBK, not in GB2312
        // The label says gb2312 but the name needs GBK, so the label has to be read as the wider
        // charset. A strict reading would leave a replacement character.
        QTest::newRow("meta charset gb2312, GBK-only character")
            << Gb18030(u"<meta charset=\"gb2312\"><p id=a>"_s + name) << QByteArray("text/html")
            << name;
        QTest::newRow("http-equiv gbk")
            << Gb18030(
                   u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\"><p>"_s +
                   name)
            << QByteArray() << name;
        // The meta tag is wrong about the bytes here. Following it would give broken text, so the
        // row passes only if the header wins.
        QTest::newRow("header charset outranks meta")
            << Gb18030(u"<meta charset=\"utf-8\"><p>"_s + name)
            << QByteArray("text/html; charset=gbk") << name;
        // The quotes belong to the header's syntax and not to the name of the charset.
        QTest::newRow("quoted header charset")
            << Gb18030(u"<p>"_s + name) << QByteArray("text/html; charset=\"GB2312\"") << name;
        // Both labels claim a Chinese charset, while the bytes are UTF-8 behind its byte order
        // mark.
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
        // Finding the name is not enough: the rest of the page must have been read without a
        // broken character too.
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
    }

    // A charset that does not read ASCII as ASCII would let markup hidden from the
    // checks reach the parser ("+ADw-" is "<" in UTF-7): its label is ignored and
    // the page read as one that declares nothing.
    void charsetThatHidesMarkupIsNotHonoured_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("meta");
        QTest::newRow("UTF-7 in the header")
            << QByteArray("text/html; charset=utf-7") << QByteArray();
        QTest::newRow("UTF-7 in a meta tag") << QByteArray("text/html") << QByteArray("utf-7");
        // Taken at its word, this label would join bytes in pairs: "<s", the bytes 3C 73, would
        // become the single character U+733C, and no check would see a tag.
        QTest::newRow("UTF-16 over 8-bit bytes in the header")
            << QByteArray("text/html; charset=UTF-16LE") << QByteArray();
        QTest::newRow("UTF-16 over 8-bit bytes in a meta tag")
            << QByteArray("text/html") << QByteArray("utf-16");
        // In HZ, "~{" switches to two-byte characters, so the "<" that follows it in the page
        // would be taken for half of a character.
        QTest::newRow("HZ in the header")
            << QByteArray("text/html; charset=HZ-GB-2312") << QByteArray();
        // EBCDIC gives letters and brackets other byte values than ASCII, so the page would read
        // as something else altogether.
        QTest::newRow("EBCDIC in the header")
            << QByteArray("text/html; charset=IBM037") << QByteArray();
    }
    void charsetThatHidesMarkupIsNotHonoured() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, meta);
        // Plain ASCII throughout. Read as UTF-7 it would contain an element with the id asked for
        // below, and the tail is there for the HZ row.
        QByteArray page = "+ADw-span id=+ACI-txtMobile+ACI-+AD4-13800138000+ADw-/span+AD4- ~{<~}";
        if (!meta.isEmpty()) page.prepend("<meta charset=\"" + meta + "\">");
        // Taken after the meta tag has been put in front, so the expected text includes that tag.
        // For ASCII bytes, Latin-1 gives the same characters as UTF-8.
        const QString asAscii = QString::fromLatin1(page);
        QCOMPARE(DecodeHtmlPage(page, contentType), asAscii);
        // The disguised element has to remain text. If the label had been followed, the id would
        // be found.
        QCOMPARE(HtmlDocument(DecodeHtmlPage(page, contentType)).innerTextById("txtMobile"),
                 std::nullopt);
        // The fallback for bytes that are not UTF-8 still applies.
        QCOMPARE(DecodeHtmlPage(page + Gb18030(u"广东"_s), contentType, "GB18030"),
                 asAscii + u"广东"_s);
    }

    void undeclaredFallbackOnlyForInvalidUtf8() {
        const QString name = QStringLiteral("广东深圳");
        // Neither the page nor the header used below names a charset, so the choice is left to the
        // bytes and to the fallback offered.
        const QByteArray gb = Gb18030(u"<p>"_s + name);
        // Without a fallback the GB bytes are broken UTF-8.
        QVERIFY(DecodeHtmlPage(gb, "text/html").contains(QChar::ReplacementCharacter));
        // The same bytes as above, now readable, because they are not valid UTF-8 and a fallback
        // is given.
        QVERIFY(DecodeHtmlPage(gb, "text/html", "GB18030").contains(name));
        // Valid UTF-8 stays UTF-8 even with a fallback offered.
        QVERIFY(DecodeHtmlPage((u"<p>"_s + name).toUtf8(), "text/html", "GB18030").contains(name));
        // A declared charset is not second-guessed.
        QVERIFY(
            !DecodeHtmlPage(u"<meta charset=utf-8><p>"_s.toUtf8() + Gb18030(name), {}, "GB18030")
                 .contains(name));
    }

    void readsRenderedTextById_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("expected");

        // A run of spaces, tabs and line ends counts as one space, even where it touches tags, and
        // the ends are trimmed.
        QTest::newRow("markup removed, spaces collapsed")
            << "<p id=a>  Hello <b>big</b>\n\t  <i>world</i>  </p>"
            << "a" << true << "Hello big world";
        QTest::newRow("entities decoded") << "<span id=a>&lt;GSM&gt; &amp; 3G</span>"
                                          << "a" << true << "<GSM> & 3G";
        // Found but empty, which is a different answer from an id that does not exist: `found` is
        // true here and false in the rows for missing elements.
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
        // A block starts and ends a line, yet two blocks side by side give one line break between
        // them and not two.
        QTest::newRow("blocks on lines of their own")
            << "<div id=a>a<div>b</div><div>c</div>d</div>"
            << "a" << true << "a\nb\nc\nd";
        // The tab stands only between cells, with none after the last, and each cell is trimmed on
        // its own.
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
        // The content of a script is raw text to the parser, so the tag inside the string never
        // becomes an element.
        QTest::newRow("element inside a script is not an element")
            << "<script>'<i id=a>x</i>'</script>"
            << "a" << false << "";
        // The <div> elements, the <span> and the <b> together come to exactly kMaxNesting, the
        // deepest page that is still read.
        QTest::newRow("deeply nested element")
            << u"<div>"_s.repeated(HtmlDocument::kMaxNesting - 2) +
                   u"<span id=a>deep <b>text</b></span>"_s
            << "a" << true << "deep text";
    }
    void readsRenderedTextById() {
        QFETCH(QString, html);
        QFETCH(QString, id);
        QFETCH(bool, found);
        QFETCH(QString, expected);
        const HtmlDocument document(html);
        // Checked first because a refused page gives no text either; without this, a row that
        // expects no element could pass for the wrong reason.
        QCOMPARE(document.refusal(), HtmlRefusal::None);
        const std::optional<QString> text = document.innerTextById(id.toStdString());
        QCOMPARE(text.has_value(), found);
        if (found) QCOMPARE(*text, expected);
    }

    // Each bound with a page just inside it and one just beyond; the hostile
    // forms hide their attributes where a naive count would miss them.
    void boundsOnWhatTheParserIsGiven_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<HtmlRefusal>("refusal");
        // Put at the front of every row. It brings one start tag and one end tag, which is why the
        // rows at a bound repeat one tag fewer. Being closed, it adds nothing to the nesting of
        // what follows.
        const QString target = u"<span id=a>x</span>"_s;
        const int most = int(HtmlDocument::kMaxAttributesPerTag);

        QTest::newRow("tags at the bound")
            << target + u"<p>"_s.repeated(HtmlDocument::kMaxStartTags - 1) << HtmlRefusal::None;
        // One repetition more than the row above, which with the target's own tag makes
        // kMaxStartTags + 1.
        QTest::newRow("tags beyond the bound")
            << target + u"<p>"_s.repeated(HtmlDocument::kMaxStartTags) << HtmlRefusal::TooManyTags;
        QTest::newRow("end tags at the bound")
            << target + u"</p>"_s.repeated(HtmlDocument::kMaxEndTags - 1) << HtmlRefusal::None;
        QTest::newRow("end tags beyond the bound")
            << target + u"</p>"_s.repeated(HtmlDocument::kMaxEndTags) << HtmlRefusal::TooManyTags;
        QTest::newRow("nesting at the bound")
            << target + u"<div>"_s.repeated(HtmlDocument::kMaxNesting) << HtmlRefusal::None;
        QTest::newRow("nesting beyond the bound")
            << target + u"<div>"_s.repeated(HtmlDocument::kMaxNesting + 1) << HtmlRefusal::TooDeep;
        // Opens 2000 elements in all but never more than two at a time. The bound is on depth, not
        // on the total.
        QTest::newRow("closed elements do not count")
            << target + u"<div><span>x</span></div>"_s.repeated(1000) << HtmlRefusal::None;
        // HTML lets the end tags of <li> and <p> be left out, and the next item, paragraph or list
        // closes them. Counting them as open would refuse ordinary pages.
        QTest::newRow("paragraphs and list items left open do not count")
            << target + u"<ul><li>x<li>y</ul><p>a<p>b"_s.repeated(1000) << HtmlRefusal::None;
        QTest::newRow("tags in comments and scripts do not nest")
            << target + u"<!-- <div> --><script>'<div>'</script>"_s.repeated(1000)
            << HtmlRefusal::None;
        // Each round opens 200 <div> elements, and its </div> tags are only text inside a script.
        // After two rounds 400 are open, while a count that believed those end tags would be back
        // at zero.
        QTest::newRow("end tags in scripts do not close")
            << target +
                   (u"<div>"_s.repeated(200) + u"<script></div>"_s.repeated(200) + u"</script>"_s)
                       .repeated(2)
            << HtmlRefusal::TooDeep;
        // The <span> lies outside the open <div>, so its end tag is ignored. Each round leaves two
        // elements open, 400 in all.
        QTest::newRow("a stray end tag does not close across a block")
            << target + u"<span><div></span>"_s.repeated(200) << HtmlRefusal::TooDeep;
        QTest::newRow("attributes at the bound")
            << target + u"<b"_s + Attributes(most) + u">"_s << HtmlRefusal::None;
        QTest::newRow("attributes beyond the bound")
            << target + u"<b"_s + Attributes(most + 1) + u">"_s << HtmlRefusal::TooManyAttributes;
        // Eight tags with half the bound each make four times the bound in total, which is allowed
        // because the count starts again with each tag.
        QTest::newRow("the same many attributes spread over tags")
            << target + (u"<b"_s + Attributes(most / 2) + u">"_s).repeated(8) << HtmlRefusal::None;
        // A slash inside a tag separates attributes just as a space does, so a count that goes by
        // white space would see none here.
        QTest::newRow("attributes separated by slashes")
            << target + u"<b"_s + Attributes(most + 1, u"/"_s) + u">"_s
            << HtmlRefusal::TooManyAttributes;
        // After a closing quote the next attribute may follow at once. The same name is repeated,
        // so attributes are counted as written and not by distinct names.
        QTest::newRow("attributes after quoted values without spaces")
            << target + u"<b"_s + u" q=\"1\""_s.repeated(1) +
                   QStringLiteral("a=\"1\"").repeated(most + 1) + u">"_s
            << HtmlRefusal::TooManyAttributes;
        // A scan that stopped at the first ">" would count only x. Read correctly, the tag has x,
        // y and `most` more, two over the bound.
        QTest::newRow("'>' inside quoted values does not end the tag")
            << target + u"<b x=\">\" y='>'"_s + Attributes(most) + u">"_s
            << HtmlRefusal::TooManyAttributes;
        // The comment ends at its first "-->", so the quote in it opens nothing. A scan that took
        // it for the start of a value would run on to the next quote and swallow the real tag with
        // its attributes.
        QTest::newRow("quote in a comment cannot hide a real tag")
            << target + u"<!-- <a b=\" -->"_s + u"<b"_s + Attributes(most + 1) + u">\" -->"_s
            << HtmlRefusal::TooManyAttributes;
        QTest::newRow("end tag attributes count too")
            << target + u"</b"_s + Attributes(most + 1) + u">"_s << HtmlRefusal::TooManyAttributes;
        // The tag is never closed, yet its attributes have to be counted as they come and not only
        // at a ">".
        QTest::newRow("page ends inside the tag")
            << target + u"<b"_s + Attributes(most + 1) << HtmlRefusal::TooManyAttributes;
        QTest::newRow("words of text are not attributes")
            << target + u"<p>"_s + Attributes(10 * most) + u"</p>"_s << HtmlRefusal::None;
        // The markup around the value takes 12 characters, so 20 off the bound leaves the whole
        // tag 8 short of it. The next row fills the bound with the value alone, and the markup
        // takes the tag beyond it.
        QTest::newRow("long attribute value within the tag length")
            << target + u"<img alt=\""_s + QString(HtmlDocument::kMaxTagBytes - 20, u'x') + u"\">"_s
            << HtmlRefusal::None;
        QTest::newRow("tag longer than the bound")
            << target + u"<img alt=\""_s + QString(HtmlDocument::kMaxTagBytes, u'x') + u"\">"_s
            << HtmlRefusal::TagTooLong;
    }
    void boundsOnWhatTheParserIsGiven() {
        QFETCH(QString, html);
        QFETCH(HtmlRefusal, refusal);
        const HtmlDocument document(html);
        QCOMPARE(document.refusal(), refusal);
        QCOMPARE(document.isParsed(), refusal == HtmlRefusal::None);
        // The target stands before whatever breaks the bound, but a refused page must not give its
        // text: there is no reading of the part that was still acceptable.
        QCOMPARE(document.innerTextById("a"),
                 refusal == HtmlRefusal::None ? std::optional<QString>(u"x"_s) : std::nullopt);
    }

    // Pages within the size bound built to make the parser's memory or time run
    // away. Each is read with the element it would be asked for, and must end on its
    // own with little memory, parsed or refused.
    void hostilePagesStayWithinMemoryAndTime_data() {
        QTest::addColumn<QString>("html");
        // Held as a number because the child can only report its refusal as an exit code.
        QTest::addColumn<int>("refusal");
        const int none = int(HtmlRefusal::None);
        QTest::newRow("start tags, then half a million stray </p>")
            << u"<p>"_s.repeated(9995) + u"</p>"_s.repeated(509000)
            << int(HtmlRefusal::TooManyTags);
        QTest::newRow("1000 nested elements, stray end tags within the bound")
            << u"<div>"_s.repeated(1000) + u"</span>"_s.repeated(9999) << int(HtmlRefusal::TooDeep);
        QTest::newRow("200 nested elements, stray end tags within the bound")
            << u"<div>"_s.repeated(200) + u"</span>"_s.repeated(9999) << none;
        // Goes beyond two bounds at once. The nesting is exceeded long before the end tags add up,
        // and TooDeep is the refusal expected.
        QTest::newRow("1000 nested elements, half a million stray end tags")
            << u"<div>"_s.repeated(1000) + u"</span>"_s.repeated(500000)
            << int(HtmlRefusal::TooDeep);
        QTest::newRow("start tags, then 2 MB of NUL")
            << u"<div>"_s.repeated(2005) + QString(2 * 1024 * 1024, QChar(0))
            << int(HtmlRefusal::TooDeep);
        QTest::newRow("a few start tags, then 2 MB of NUL")
            << u"<div>"_s.repeated(200) + QString(2 * 1024 * 1024, QChar(0)) << none;
        // 4000 end tags open before each ">", so reading each of them through to its end would go
        // over the same stretch again and again.
        QTest::newRow("open end tags each read on to a distant '>'")
            << (u"</a="_s.repeated(4000) + u">"_s).repeated(104) << int(HtmlRefusal::TooManyTags);
        QTest::newRow("end tags within their bound each read on to a distant '>'")
            << (u"</a="_s.repeated(4000) + u">"_s).repeated(2) + u"</a="_s.repeated(1999) + u">"_s
            << int(HtmlRefusal::TooManyTags);
        QTest::newRow("elements nested as deep as the start tags allow")
            << u"<div>"_s.repeated(9999) << int(HtmlRefusal::TooDeep);
        QTest::newRow("2 MB of text under deeply nested formatting")
            << u"<b>"_s.repeated(9999) + QString(2'000'000, u'x') << int(HtmlRefusal::TooDeep);
        // Exactly kMaxNesting elements around the text, so this page has to be parsed, within the
        // same limit on memory as the refused ones.
        QTest::newRow("2 MB of text under formatting at the nesting bound")
            << u"<div>"_s.repeated(HtmlDocument::kMaxNesting - 1) + u"<b>"_s +
                   QString(2'000'000, u'x')
            << none;
        // The </b> comes while a <div> is open inside the <b>. The parser then rearranges the
        // elements, and the <div> stays open, so the depth grows with every round.
        QTest::newRow("end tags that move elements rather than close them")
            << u"<b><div></b>"_s.repeated(3000) << int(HtmlRefusal::TooDeep);
        // The 200 <b> tags are never closed, so the parser opens them again in each later block:
        // 4000 blocks make 800000 elements out of only 4201 start tags. Neither depth nor tag
        // count shows this, which is why it has a refusal of its own.
        QTest::newRow("formatting elements reopened after every block")
            << u"<div>"_s + DistinctFormattingTags(200) + u"</div>"_s +
                   u"<div>x</div>"_s.repeated(4000)
            << int(HtmlRefusal::TooMuchMemory);
    }
    void hostilePagesStayWithinMemoryAndTime() {
        QFETCH(QString, html);
        QFETCH(int, refusal);
        // Runs in the child, so the document and its memory are gone when the child ends, and only
        // the refusal comes back.
        const PageCost cost = CostOfReading(html, [](const QString& page) {
            const HtmlDocument document(page);
            (void)document.innerTextById("txtMobile");
            return int(document.refusal());
        });
        // Printed before the checks, so the figures are there for a row that fails too.
        qInfo("%.2f s of CPU, peak %ld MB", cost.cpuSeconds, cost.peakMegabytes);
        // Has to come before the check on memory: a child that was killed as hung leaves a peak of
        // 0, which would pass it.
        QVERIFY2(cost.ended, "killed: hung, crashed or out of memory");
        QVERIFY(cost.peakMegabytes < 200);
        QCOMPARE(cost.exitCode, refusal);
    }

    // A parse whose thread is asked to stop is given up at once and left to end on
    // its own; the next page waits for it instead of being parsed beside it.
    void interruptedParseIsGivenUpAndTheNextWaits() {
        // Stays within all bounds, so it is parsed and not refused, and has enough text to keep
        // the parser busy while the interruption arrives.
        const QString slow = u"<div>"_s.repeated(HtmlDocument::kMaxNesting - 1) + u"<b>"_s +
                             QString(2'000'000, u'x');
        // Written by the thread and read only after wait() has returned, so the two never touch it
        // at once. Starting from None, it fails the comparison if the thread stores nothing.
        HtmlRefusal interrupted = HtmlRefusal::None;
        std::unique_ptr<QThread> thread(
            QThread::create([&] { interrupted = HtmlDocument(slow).refusal(); }));
        thread->start();
        // The interruption must reach a parse that is under way; asked for earlier, it would test
        // a thread that has not begun.
        QTRY_COMPARE_WITH_TIMEOUT(HtmlDocument::parsesRunning(), 1, 10000);
        thread->requestInterruption();
        // The thread has to end although its parse may still be running. A wait that times out
        // returns false and fails the test.
        QVERIFY(thread->wait(10000));
        QCOMPARE(interrupted, HtmlRefusal::Interrupted);

        // On this thread no interruption is asked for, so the constructor waits until the
        // abandoned parse is over and then reads its own page.
        const HtmlDocument next(u"<span id=a>x</span>"_s);
        QCOMPARE(next.innerTextById("a"), std::optional<QString>(u"x"_s));
        // Zero shows that the abandoned parse came to its end and that the count was taken back
        // for both.
        QCOMPARE(HtmlDocument::parsesRunning(), 0);
    }

    void hostileAttributePageIsRefusedUnparsed() {
        // The page that froze the program for half a minute: one element with
        // 100 000 attributes, 0.7 MB.
        const QString hostile =
            u"<html><body><span id=\"txtMobile\""_s + Attributes(100000) + u">1</span>"_s;
        // Read in the test's own process and not in a child, since the page is expected to be
        // turned away before the parser sees it.
        const HtmlDocument document(hostile);
        QCOMPARE(document.refusal(), HtmlRefusal::TooManyAttributes);
        QVERIFY(!document.isParsed());
    }
};

QTEST_GUILESS_MAIN(HtmlTextTest)
#include "HtmlTextTest.moc"
