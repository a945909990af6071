#pragma once

// Reading the text of a downloaded HTML page: decoding it by its declared charset
// and finding elements by id. Nothing on the page is ever run.

#include <QByteArrayView>
#include <QString>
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

// Why a page was not given to the parser.
enum class HtmlRefusal {
    None,
    TooManyTags,
    TooManyAttributes,
    TagTooLong,
};

// A parsed HTML document (gumbo, with the browsers' parsing rules).
class HtmlDocument {
public:
    // gumbo's time grows much faster than linearly with the nesting of elements
    // (40 000 nested <div> take most of a minute) and with the attributes of one
    // tag, which it compares pairwise for duplicates (100 000 take half a minute).
    // A page beyond any of these bounds is not parsed at all, which keeps the
    // parse of a hostile page near a second; a lookup answer has a few hundred
    // tags of a few attributes each.
    static constexpr qsizetype kMaxStartTags = 10000;
    static constexpr qsizetype kMaxAttributesPerTag = 256;
    // Bounds the pre-scan that counts attributes: every possible tag start is
    // scanned on its own, so the scan costs at most tags × this many bytes.
    static constexpr qsizetype kMaxTagBytes = 16 * 1024;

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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillot
