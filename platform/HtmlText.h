#pragma once

// Reading the text of a downloaded HTML page: decoding it by its declared charset
// and finding elements by id. Nothing on the page is ever run.

#include <QByteArrayView>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

namespace quillot {

// The page as text. The charset is taken, in this order, from a byte order mark,
// the charset of the Content-Type header, the page's own <meta> declaration, and
// otherwise UTF-8, or `undeclaredFallback` (a codec name) when given and the bytes
// are not valid UTF-8. GB2312 and GBK labels are read as GB18030, their superset,
// as browsers do, so a page that strays outside GB2312 still reads.
QString DecodeHtmlPage(QByteArrayView bytes, QByteArrayView contentTypeHeader = {},
                       const char* undeclaredFallback = nullptr);

// Why a page was not given to the parser, or its parse was given up.
enum class HtmlRefusal {
    None,
    TooManyTags,
    TooManyAttributes,
    TagTooLong,
    TooDeep,
    TooMuchMemory,
    TooSlow,
    Interrupted,
};

// A parsed HTML document (gumbo, with the browsers' parsing rules).
class HtmlDocument {
public:
    // gumbo's time grows much faster than linearly with the nesting of elements
    // (40 000 nested <div> take most of a minute) and with the attributes of one
    // tag, which it compares pairwise for duplicates (100 000 take half a minute).
    // A page beyond any of these bounds is not parsed at all, which keeps the
    // parse of a hostile page near a second; a lookup answer has a few hundred
    // tags of a few attributes each. End tags are bounded alike: each costs the
    // parser a walk down the open elements, and the pre-scan a scan to its '>'.
    static constexpr qsizetype kMaxStartTags = 10000;
    static constexpr qsizetype kMaxEndTags = 10000;
    static constexpr qsizetype kMaxAttributesPerTag = 256;
    // Bounds the pre-scan that counts attributes: every possible tag start is
    // scanned on its own up to this many bytes, and all the scans together may
    // read the page four times over.
    static constexpr qsizetype kMaxTagBytes = 16 * 1024;
    // gumbo walks the open elements from the root for every character of text
    // after a formatting element, so text costs as much as it is deep. The depth
    // is estimated from the tags as written (browsers stop nesting at 512).
    static constexpr qsizetype kMaxNesting = 256;
    // What the parser may hold at once, and how long a document may take to make.
    static constexpr qsizetype kMaxParseBytes = 64 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kMaxParseTime{5000};

    // Parses on a thread of its own, one page at a time in the program: a parse
    // that is given up (beyond kMaxParseTime, or when the calling thread is asked
    // to stop with QThread::requestInterruption) is left to end there, where it
    // stops at its next allocation, and a later page waits for it.
    explicit HtmlDocument(const QString& html);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // The rendered text of the first element whose id is `id` (compared exactly):
    // markup removed, script and style contents left out, white space collapsed as
    // a browser shows it, <br> and block boundaries as line breaks, trimmed.
    // Nothing when no element has that id.
    std::optional<QString> innerTextById(std::string_view id) const;
    // False when the page was beyond a bound and not parsed.
    bool isParsed() const;
    HtmlRefusal refusal() const;

    // Parses running now, given-up ones included.
    static int parsesRunning();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillot
