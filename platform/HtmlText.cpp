#include "platform/HtmlText.h"

#include <gumbo.h>

#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quillot {

namespace {

// Browsers read these labels as GB18030's predecessor GBK; GB18030 decodes every
// GBK byte sequence the same way and more besides.
bool IsGbkFamily(const QByteArray& label) {
    static const char* const kLabels[] = {
        "gb2312",   "gbk",     "x-gbk",     "gb_2312-80", "gb_2312",
        "csgb2312", "chinese", "iso-ir-58", "euc-cn",     "csiso58gb231280"};
    return std::any_of(std::begin(kLabels), std::end(kLabels),
                       [&](const char* known) { return label == known; });
}

// Pages that say Latin-1 or ASCII are in practice windows-1252.
bool IsLatin1Family(const QByteArray& label) {
    static const char* const kLabels[] = {"iso-8859-1", "iso8859-1", "latin1", "l1",
                                          "us-ascii",   "ascii",     "cp1252"};
    return std::any_of(std::begin(kLabels), std::end(kLabels),
                       [&](const char* known) { return label == known; });
}

QStringDecoder DecoderForLabel(QByteArray label) {
    label = label.trimmed().toLower();
    if (label.isEmpty()) return QStringDecoder();
    if (IsGbkFamily(label)) return QStringDecoder("GB18030");
    if (IsLatin1Family(label)) return QStringDecoder("windows-1252");
    return QStringDecoder(label.constData());
}

QByteArray CharsetOfContentType(QByteArrayView header) {
    const QByteArray lower = header.toByteArray().toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0) return {};
    QByteArray value = lower.mid(at + 8);
    const qsizetype end = value.indexOf(';');
    if (end >= 0) value.truncate(end);
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

// Whether the part of the page a browser looks at for a <meta> charset names one.
bool DeclaresCharset(QByteArrayView bytes) {
    constexpr qsizetype kPrescanBytes = 1024;
    return bytes.first(std::min(bytes.size(), kPrescanBytes))
        .toByteArray()
        .toLower()
        .contains("charset");
}

bool IsCollapsibleSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Elements whose content is never shown as text.
bool IsUnrenderedTag(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_TITLE:
            return true;
        default:
            return false;
    }
}

bool IsPreformattedTag(GumboTag tag) {
    return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_PLAINTEXT ||
           tag == GUMBO_TAG_XMP;
}

// Line breaks a block element asks for before and after itself; 0 for inline.
int BlockBreaks(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_P:
            return 2;
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_LEGEND:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_UL:
            return 1;
        default:
            return 0;
    }
}

bool IsTableCell(GumboTag tag) {
    return tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH;
}

bool HasPreviousElementSibling(const GumboNode* node) {
    const GumboNode* parent = node->parent;
    if (!parent || (parent->type != GUMBO_NODE_ELEMENT && parent->type != GUMBO_NODE_TEMPLATE)) {
        return false;
    }
    const GumboVector& siblings = parent->v.element.children;
    for (unsigned int i = 0; i < node->index_within_parent && i < siblings.length; ++i) {
        const auto* sibling = static_cast<const GumboNode*>(siblings.data[i]);
        if (sibling->type == GUMBO_NODE_ELEMENT) return true;
    }
    return false;
}

// Collects text the way it is laid out: runs of white space become one space,
// none at the start or end of a line, and line breaks asked for by blocks merge.
class RenderedTextBuilder {
public:
    void addText(QStringView text, bool preformatted) {
        for (QChar c : text) {
            if (!preformatted && IsCollapsibleSpace(c)) {
                pendingSpace_ = true;
                continue;
            }
            flush();
            out_ += c;
        }
    }
    void addLineBreak() {
        flushBreaks();
        pendingSpace_ = false;
        pendingTab_ = false;
        out_ += u'\n';
    }
    void requireBreaks(int count) { pendingBreaks_ = std::max(pendingBreaks_, count); }
    void requireTab() { pendingTab_ = true; }
    QString result() const { return out_; }

private:
    void flushBreaks() {
        if (pendingBreaks_ > 0 && !out_.isEmpty()) out_ += QString(pendingBreaks_, u'\n');
        pendingBreaks_ = 0;
    }
    void flush() {
        if (out_.isEmpty()) {
            pendingBreaks_ = 0;
        } else if (pendingBreaks_ > 0) {
            flushBreaks();
        } else if (pendingTab_) {
            out_ += u'\t';
        } else if (pendingSpace_ && !out_.endsWith(u'\n') && !out_.endsWith(u'\t')) {
            out_ += u' ';
        }
        pendingBreaks_ = 0;
        pendingSpace_ = false;
        pendingTab_ = false;
    }

    QString out_;
    bool pendingSpace_ = false;
    bool pendingTab_ = false;
    int pendingBreaks_ = 0;
};

const GumboVector* ChildrenOf(const GumboNode* node) {
    switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            return &node->v.document.children;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            return &node->v.element.children;
        default:
            return nullptr;
    }
}

// Walks without recursion: a hostile page can nest elements hundreds of
// thousands deep.
QString RenderedText(const GumboNode* root) {
    RenderedTextBuilder builder;
    struct Frame {
        const GumboNode* node;
        unsigned int nextChild;
    };
    std::vector<Frame> stack;
    int preformattedDepth = 0;
    stack.push_back({root, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const GumboNode* node = frame.node;
        const GumboVector* children = ChildrenOf(node);
        if (!children || frame.nextChild >= children->length) {
            if (node->type == GUMBO_NODE_ELEMENT && node != root) {
                const GumboTag tag = node->v.element.tag;
                if (IsPreformattedTag(tag)) --preformattedDepth;
                if (const int breaks = BlockBreaks(tag)) builder.requireBreaks(breaks);
            }
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children->data[frame.nextChild++]);
        switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE:
                builder.addText(QString::fromUtf8(child->v.text.text), preformattedDepth > 0);
                break;
            case GUMBO_NODE_ELEMENT: {
                const GumboTag tag = child->v.element.tag;
                if (IsUnrenderedTag(tag)) break;
                if (tag == GUMBO_TAG_BR) {
                    builder.addLineBreak();
                    break;
                }
                if (const int breaks = BlockBreaks(tag)) builder.requireBreaks(breaks);
                if (IsTableCell(tag) && HasPreviousElementSibling(child)) builder.requireTab();
                if (IsPreformattedTag(tag)) ++preformattedDepth;
                stack.push_back({child, 0});
                break;
            }
            default:  // comments, and template contents, which are not shown
                break;
        }
    }
    return builder.result();
}

const GumboNode* FindElementById(const GumboNode* root, std::string_view id) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboAttribute* attribute =
                gumbo_get_attribute(&node->v.element.attributes, "id");
            if (attribute && id == attribute->value) return node;
        }
        // A template's contents are not part of the document.
        if (node->type == GUMBO_NODE_TEMPLATE) continue;
        if (const GumboVector* children = ChildrenOf(node)) {
            for (unsigned int i = children->length; i > 0; --i) {
                stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
            }
        }
    }
    return nullptr;
}

bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAsciiLetter(char c) {
    const unsigned char lower = static_cast<unsigned char>(c) | 0x20;
    return lower >= 'a' && lower <= 'z';
}

// The tokenizer's states inside a tag, which browsers and gumbo share.
enum class TagState {
    Name,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeValue,
    DoubleQuotedValue,
    SingleQuotedValue,
    UnquotedValue,
    AfterQuotedValue,
    SelfClosing,
};

struct TagScan {
    HtmlRefusal refusal = HtmlRefusal::None;
    std::size_t end = 0;  // just past the tag's '>', or where the scan stopped
};

// Follows the tag whose name starts at `begin` to its '>' and counts its
// attributes the way the tokenizer would. Only what lies inside the tag decides
// these states, so the count is right for every real tag whatever came before it.
TagScan ScanTag(const std::string& html, std::size_t begin) {
    const std::size_t end =
        std::min(html.size(), begin + static_cast<std::size_t>(HtmlDocument::kMaxTagBytes));
    TagState state = TagState::Name;
    qsizetype attributes = 0;
    auto beforeAttributeName = [&](char c) {
        if (IsHtmlSpace(c)) return true;
        if (c == '/') {
            state = TagState::SelfClosing;
        } else if (c == '>') {
            return false;
        } else {
            ++attributes;
            state = TagState::AttributeName;
        }
        return true;
    };
    for (std::size_t i = begin; i < end; ++i) {
        const char c = html[i];
        bool inTag = true;
        switch (state) {
            case TagState::Name:
                if (IsHtmlSpace(c))
                    state = TagState::BeforeAttributeName;
                else if (c == '/')
                    state = TagState::SelfClosing;
                else if (c == '>')
                    inTag = false;
                break;
            case TagState::BeforeAttributeName:
            case TagState::SelfClosing:
                if (state == TagState::SelfClosing && c == '>')
                    inTag = false;
                else
                    inTag = beforeAttributeName(c);
                break;
            case TagState::AttributeName:
                if (IsHtmlSpace(c))
                    state = TagState::AfterAttributeName;
                else if (c == '/')
                    state = TagState::SelfClosing;
                else if (c == '=')
                    state = TagState::BeforeValue;
                else if (c == '>')
                    inTag = false;
                break;
            case TagState::AfterAttributeName:
                if (c == '=')
                    state = TagState::BeforeValue;
                else
                    inTag = beforeAttributeName(c);
                break;
            case TagState::BeforeValue:
                if (c == '"')
                    state = TagState::DoubleQuotedValue;
                else if (c == '\'')
                    state = TagState::SingleQuotedValue;
                else if (c == '>')
                    inTag = false;
                else if (!IsHtmlSpace(c))
                    state = TagState::UnquotedValue;
                break;
            case TagState::DoubleQuotedValue:
                if (c == '"') state = TagState::AfterQuotedValue;
                break;
            case TagState::SingleQuotedValue:
                if (c == '\'') state = TagState::AfterQuotedValue;
                break;
            case TagState::UnquotedValue:
                if (IsHtmlSpace(c))
                    state = TagState::BeforeAttributeName;
                else if (c == '>')
                    inTag = false;
                break;
            case TagState::AfterQuotedValue:
                inTag = beforeAttributeName(c);
                break;
        }
        if (attributes > HtmlDocument::kMaxAttributesPerTag) {
            return {HtmlRefusal::TooManyAttributes, i};
        }
        if (!inTag) return {HtmlRefusal::None, i + 1};
    }
    // The page ended inside the tag, or the tag runs on past the bound.
    return {end < html.size() ? HtmlRefusal::TagTooLong : HtmlRefusal::None, end};
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements the parser keeps in its list of active formatting elements, from which
// it may open them again after they were closed by an enclosing end tag.
bool IsFormattingName(std::string_view name) {
    return IsOneOf(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small",
                          "strike", "strong", "tt", "u"});
}

bool IsVoidName(std::string_view name) {
    return IsOneOf(
        name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image",
               "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// Elements the parser's "in scope" checks stop at.
bool IsScopeBoundaryName(std::string_view name) {
    return IsOneOf(name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object",
                          "template", "svg", "math", "foreignobject", "desc", "mi", "mo", "mn",
                          "ms", "mtext", "annotation-xml"});
}

// The parser's special elements, which an end tag of an ordinary element does not
// close.
bool IsSpecialName(std::string_view name) {
    return IsScopeBoundaryName(name) ||
           IsOneOf(name,
                   {"address", "article",  "aside",    "blockquote", "body",       "button",
                    "center",  "colgroup", "dd",       "details",    "dialog",     "dir",
                    "div",     "dl",       "dt",       "fieldset",   "figcaption", "figure",
                    "footer",  "form",     "frameset", "h1",         "h2",         "h3",
                    "h4",      "h5",       "h6",       "head",       "header",     "hgroup",
                    "iframe",  "li",       "listing",  "main",       "menu",       "nav",
                    "noembed", "noframes", "noscript", "ol",         "p",          "plaintext",
                    "pre",     "script",   "section",  "select",     "style",      "summary",
                    "tbody",   "textarea", "tfoot",    "thead",      "title",      "tr",
                    "ul",      "xmp"});
}

// Elements whose content is text up to their end tag, in HTML (not in SVG or MathML).
bool IsRawTextName(std::string_view name) {
    return IsOneOf(
        name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// Elements whose end tag is commonly left out: one of these closes an open one of
// the same name right before it, as the parser does.
bool ClosesItsLikeName(std::string_view name) {
    return IsOneOf(name, {"p", "li", "dt", "dd", "option", "tr", "td", "th"});
}

bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(),
                      [](char a, char b) { return (IsAsciiLetter(a) ? char(a | 0x20) : a) == b; });
}

// An estimate of how deep the parser's open elements get, from the tags as the
// tokenizer sees them (outside comments, other tags and raw text). Formatting
// elements closed by an enclosing end tag still count until their own end tag, as
// the parser may reopen them. Leaving out what the parser adds on its own (html,
// body, tbody, tr) keeps it within a small factor of the real depth, well inside
// what the bound allows.
class NestingEstimate {
public:
    // The tag at `at` (its '<') ending just before `end`, with its name starting at
    // `name`; returns where the tokenizer reads on: past the tag, or past a raw-text
    // element's content.
    std::size_t addTag(const std::string& html, std::size_t at, std::size_t name, std::size_t end) {
        std::size_t nameEnd = name;
        while (nameEnd < end && !IsHtmlSpace(html[nameEnd]) && html[nameEnd] != '/' &&
               html[nameEnd] != '>') {
            ++nameEnd;
        }
        std::string lower(html, name, std::min<std::size_t>(nameEnd - name, kNameBytes));
        for (char& c : lower) {
            if (IsAsciiLetter(c)) c = char(c | 0x20);
        }
        if (html[at + 1] == '/') {
            closeElement(lower);
            return end;
        }
        if (IsVoidName(lower)) return end;
        if (ClosesItsLikeName(lower) && !open_.empty() && open_.back() == lower) open_.pop_back();
        if (lower == "plaintext") {
            open_.push_back(lower);
            return html.size();  // everything after it is text
        }
        const bool foreign = std::find_if(open_.begin(), open_.end(), [](const std::string& n) {
                                 return n == "svg" || n == "math";
                             }) != open_.end();
        open_.push_back(lower);
        return IsRawTextName(lower) && !foreign ? RawTextEnd(html, end, lower) : end;
    }

    qsizetype depth() const { return qsizetype(open_.size()) + closedFormatting_; }

private:
    static constexpr std::size_t kNameBytes = 16;

    // Pops only what the parser surely pops too, so that a stray end tag cannot
    // take the estimate below the parser's depth.
    void closeElement(const std::string& name) {
        const auto found = std::find(open_.rbegin(), open_.rend(), name);
        if (found == open_.rend()) {
            // The parser drops a formatting element from its list at its end tag.
            if (IsFormattingName(name) && closedFormatting_ > 0) --closedFormatting_;
            return;
        }
        if (found != open_.rbegin()) {
            // Below the current element: a formatting element's end tag moves
            // elements rather than closing them, one with an optional end tag may
            // be closed already, and the others close only what lies in their
            // scope (any element for a special one, none special for the rest).
            if (IsFormattingName(name) || ClosesItsLikeName(name)) return;
            const bool special = IsSpecialName(name);
            if (std::any_of(open_.rbegin(), found, [&](const std::string& above) {
                    return special ? IsScopeBoundaryName(above) : IsSpecialName(above);
                })) {
                return;
            }
        }
        const auto first = std::next(found).base();
        closedFormatting_ += std::count_if(std::next(first), open_.end(), [](const std::string& n) {
            return IsFormattingName(n);
        });
        open_.erase(first, open_.end());
    }

    // Where the raw text that starts at `from` ends: at "</name" followed by a
    // space, '/' or '>', as the tokenizer ends it, or at the end of the page.
    static std::size_t RawTextEnd(const std::string& html, std::size_t from,
                                  const std::string& name) {
        for (std::size_t at = html.find("</", from); at != std::string::npos;
             at = html.find("</", at + 2)) {
            const std::size_t after = at + 2 + name.size();
            if (after < html.size() &&
                EqualsIgnoringAsciiCase(std::string_view(html).substr(at + 2, name.size()), name) &&
                (IsHtmlSpace(html[after]) || html[after] == '/' || html[after] == '>')) {
                return at;
            }
        }
        return html.size();
    }

    std::vector<std::string> open_;
    qsizetype closedFormatting_ = 0;
};

// Where the comment or other markup declaration at `at` ("<!" or "<?", or "</"
// not followed by a letter) ends, as the tokenizer ends it.
std::size_t MarkupDeclarationEnd(const std::string& html, std::size_t at) {
    if (html.compare(at, 4, "<!--") == 0) {
        if (html.compare(at + 4, 1, ">") == 0) return at + 5;
        if (html.compare(at + 4, 2, "->") == 0) return at + 6;
        std::size_t end = html.size();
        for (const char* close : {"-->", "--!>"}) {
            const std::size_t found = html.find(close, at + 4);
            if (found != std::string::npos) end = std::min(end, found + std::strlen(close));
        }
        return end;
    }
    const std::size_t close = html.find('>', at + 2);
    return close == std::string::npos ? html.size() : close + 1;
}

// Every "<" or "</" followed by a letter is counted as a tag, including look-alikes
// in comments and scripts, which only makes the bounds stricter; the nesting is
// estimated from the tags the tokenizer would see. The scan reads the page a few
// times over at most.
HtmlRefusal CheckParseBounds(const std::string& html) {
    constexpr std::size_t kMaxScanRounds = 4;
    qsizetype startTags = 0;
    qsizetype endTags = 0;
    std::size_t scanned = 0;
    NestingEstimate nesting;
    std::size_t tokenizerAt = 0;  // where the tokenizer reads on
    for (std::size_t i = 0; i + 1 < html.size(); ++i) {
        if (html[i] != '<') continue;
        std::size_t name = i + 1;
        const bool endTag = html[name] == '/';
        if (endTag) ++name;
        if (name >= html.size() || !IsAsciiLetter(html[name])) {
            if (i >= tokenizerAt && (html[i + 1] == '!' || html[i + 1] == '?' || endTag)) {
                tokenizerAt = MarkupDeclarationEnd(html, i);
            }
            continue;
        }
        qsizetype& tags = endTag ? endTags : startTags;
        if (++tags > (endTag ? HtmlDocument::kMaxEndTags : HtmlDocument::kMaxStartTags)) {
            return HtmlRefusal::TooManyTags;
        }
        const TagScan scan = ScanTag(html, name);
        if (scan.refusal != HtmlRefusal::None) return scan.refusal;
        // Look-alikes inside other tags are scanned again; a page made of tags
        // that each run on over the next ones is refused once that adds up.
        scanned += scan.end - name;
        if (scanned > kMaxScanRounds * html.size() + std::size_t(HtmlDocument::kMaxTagBytes)) {
            return HtmlRefusal::TooManyTags;
        }
        if (i < tokenizerAt) continue;
        tokenizerAt = nesting.addTag(html, i, name, scan.end);
        if (nesting.depth() > HtmlDocument::kMaxNesting) return HtmlRefusal::TooDeep;
    }
    return HtmlRefusal::None;
}

// Whether text in `decoder`'s charset reads markup as it reads in ASCII. Pages
// declaring one that does not (UTF-7, UTF-16 without a byte order mark, HZ,
// EBCDIC) could hide markup from every check and show it to the parser, as
// "+ADw-" is "<" in UTF-7; browsers refuse such labels too.
bool ReadsAsciiAsAscii(QStringDecoder& decoder) {
    static constexpr char kProbe[] =
        "<p id=\"a\" class='b'>+ADw-x+AD4- ~{c~} &amp; / = ? ! -- 09 AZ az\t\r\n</p>";
    const QString decoded = decoder.decode(QByteArrayView(kProbe));
    return !decoder.hasError() && decoded == QLatin1StringView(kProbe);
}

// The decoder for a declared label, when it names a charset that can be trusted
// with markup.
QStringDecoder UsableDecoder(QByteArray label) {
    QStringDecoder probe = DecoderForLabel(label);
    if (!probe.isValid() || !ReadsAsciiAsAscii(probe)) return QStringDecoder();
    return DecoderForLabel(label);
}

}  // namespace

QString DecodeHtmlPage(QByteArrayView bytes, QByteArrayView contentTypeHeader,
                       const char* undeclaredFallback) {
    // A byte order mark outranks every declaration.
    if (QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
        return decoder.decode(bytes);
    }
    if (QStringDecoder decoder = UsableDecoder(CharsetOfContentType(contentTypeHeader));
        decoder.isValid()) {
        return decoder.decode(bytes);
    }
    // Qt answers UTF-8 both for a page that says so and for one that says
    // nothing; only the first tells us the bytes must be read as UTF-8.
    QStringDecoder declared = QStringDecoder::decoderForHtml(bytes);
    if (declared.isValid() && DeclaresCharset(bytes)) {
        if (QStringDecoder decoder = UsableDecoder(QByteArray(declared.name()));
            decoder.isValid()) {
            return decoder.decode(bytes);
        }
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError() && undeclaredFallback) {
        if (QStringDecoder fallback(undeclaredFallback); fallback.isValid()) {
            return fallback.decode(bytes);
        }
    }
    return text;
}

namespace {

// The parses running in the program. Never destroyed: a given-up parse may end
// while the program exits.
struct RunningParses {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

RunningParses& Parses() {
    static auto* parses = new RunningParses;
    return *parses;
}

bool InterruptionRequested() {
    const QThread* thread = QThread::currentThread();
    return thread != nullptr && thread->isInterruptionRequested();
}

// Every block gumbo holds, so that a parse stopped midway can free them all.
struct BlockHeader {
    BlockHeader* previous;
    BlockHeader* next;
    std::size_t cost;
};
constexpr std::size_t kHeaderBytes = (sizeof(BlockHeader) + alignof(std::max_align_t) - 1) /
                                     alignof(std::max_align_t) * alignof(std::max_align_t);

// One page's parse, shared by the document and the thread that parses it; the
// tree gumbo makes points into `utf8` and is freed through the same allocator.
struct ParseJob {
    std::string utf8;
    GumboOptions options = kGumboDefaultOptions;

    // Used by the parsing thread alone while the parse runs.
    BlockHeader blocks{&blocks, &blocks, 0};
    std::size_t heldBytes = 0;
    bool overBudget = false;
    std::jmp_buf stop;
    std::atomic<bool> abandoned{false};

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    GumboOutput* output = nullptr;

    ParseJob() {
        // Errors are not read; recording them copies the open elements each time.
        options.max_errors = 0;
        options.allocator = &ParseJob::allocate;
        options.deallocator = &ParseJob::deallocate;
        options.userdata = this;
    }

    // gumbo cannot fail an allocation, so a parse beyond its memory, or given up,
    // leaves it here (on the parsing thread, through gumbo's C frames only).
    static void* allocate(void* userdata, std::size_t size) {
        auto* job = static_cast<ParseJob*>(userdata);
        // What the block costs, with its header and malloc's own.
        const std::size_t cost = size + kHeaderBytes + 2 * sizeof(void*);
        if (job->heldBytes + cost > std::size_t(HtmlDocument::kMaxParseBytes)) {
            job->overBudget = true;
            std::longjmp(job->stop, 1);
        }
        if (job->abandoned.load(std::memory_order_relaxed)) std::longjmp(job->stop, 1);
        auto* block = static_cast<BlockHeader*>(std::malloc(kHeaderBytes + size));
        if (block == nullptr) {
            job->overBudget = true;
            std::longjmp(job->stop, 1);
        }
        block->cost = cost;
        block->next = job->blocks.next;
        block->previous = &job->blocks;
        job->blocks.next->previous = block;
        job->blocks.next = block;
        job->heldBytes += cost;
        return reinterpret_cast<char*>(block) + kHeaderBytes;
    }

    static void deallocate(void* userdata, void* pointer) {
        if (pointer == nullptr) return;
        auto* job = static_cast<ParseJob*>(userdata);
        auto* block = reinterpret_cast<BlockHeader*>(static_cast<char*>(pointer) - kHeaderBytes);
        block->previous->next = block->next;
        block->next->previous = block->previous;
        job->heldBytes -= block->cost;
        std::free(block);
    }

    void freeAllBlocks() {
        while (blocks.next != &blocks)
            deallocate(this, reinterpret_cast<char*>(blocks.next) + kHeaderBytes);
    }

    ~ParseJob() {
        if (output) gumbo_destroy_output(&options, output);
        freeAllBlocks();
    }
};

// Nothing with a destructor lives in this frame, so leaving gumbo by longjmp
// skips only C frames.
GumboOutput* ParseOrStop(ParseJob& job) {
    if (setjmp(job.stop) != 0) return nullptr;
    return gumbo_parse_with_options(&job.options, job.utf8.data(), job.utf8.size());
}

void RunParse(const std::shared_ptr<ParseJob>& job) {
    GumboOutput* output = ParseOrStop(*job);
    if (output == nullptr) job->freeAllBlocks();
    // The parse no longer runs once its document has it.
    RunningParses& parses = Parses();
    {
        std::lock_guard lock(parses.mutex);
        --parses.count;
    }
    parses.ended.notify_all();
    {
        std::lock_guard lock(job->mutex);
        job->output = output;
        job->done = true;
    }
    job->ended.notify_all();
}

// Waits on `ended` until `ready`, giving up at `deadline` or when the calling
// thread is asked to stop: false then, with the reason in `refusal`.
template <typename Ready>
bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& ended, Ready ready,
               std::chrono::steady_clock::time_point deadline, HtmlRefusal& refusal) {
    constexpr std::chrono::milliseconds kPoll{20};
    while (!ready()) {
        if (InterruptionRequested()) {
            refusal = HtmlRefusal::Interrupted;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            refusal = HtmlRefusal::TooSlow;
            return false;
        }
        ended.wait_for(lock, kPoll);
    }
    return true;
}

}  // namespace

struct HtmlDocument::Impl {
    std::shared_ptr<ParseJob> job;
    HtmlRefusal refusal = HtmlRefusal::None;
};

HtmlDocument::HtmlDocument(const QString& html) : impl_(std::make_unique<Impl>()) {
    auto job = std::make_shared<ParseJob>();
    job->utf8 = html.toStdString();
    impl_->refusal = CheckParseBounds(job->utf8);
    if (impl_->refusal != HtmlRefusal::None) return;

    const auto deadline = std::chrono::steady_clock::now() + kMaxParseTime;
    RunningParses& parses = Parses();
    {
        std::unique_lock lock(parses.mutex);
        if (!WaitUntil(
                lock, parses.ended, [&] { return parses.count == 0; }, deadline, impl_->refusal)) {
            return;
        }
        ++parses.count;
    }
    try {
        std::thread(RunParse, job).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard lock(parses.mutex);
            --parses.count;
        }
        parses.ended.notify_all();
        impl_->refusal = HtmlRefusal::TooMuchMemory;
        return;
    }
    std::unique_lock lock(job->mutex);
    if (!WaitUntil(
            lock, job->ended, [&] { return job->done; }, deadline, impl_->refusal)) {
        // The thread keeps the job and stops at its next allocation.
        job->abandoned = true;
        return;
    }
    if (job->output == nullptr) {
        impl_->refusal = job->overBudget ? HtmlRefusal::TooMuchMemory : HtmlRefusal::Interrupted;
        return;
    }
    impl_->job = std::move(job);
}

HtmlDocument::~HtmlDocument() = default;

bool HtmlDocument::isParsed() const {
    return impl_->job != nullptr;
}

HtmlRefusal HtmlDocument::refusal() const {
    return impl_->refusal;
}

int HtmlDocument::parsesRunning() {
    RunningParses& parses = Parses();
    std::lock_guard lock(parses.mutex);
    return parses.count;
}

std::optional<QString> HtmlDocument::innerTextById(std::string_view id) const {
    if (!impl_->job) return std::nullopt;
    const GumboNode* element = FindElementById(impl_->job->output->document, id);
    if (!element) return std::nullopt;
    return RenderedText(element);
}

}  // namespace quillot
