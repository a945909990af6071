#include "platform/HtmlText.h"

#include <gumbo.h>

#include <QStringDecoder>
#include <algorithm>
#include <string>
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

// Follows the tag whose name starts at `begin` to its '>' and counts its
// attributes the way the tokenizer would. Only what lies inside the tag decides
// these states, so the count is right for every real tag whatever came before it.
HtmlRefusal ScanTag(const std::string& html, std::size_t begin) {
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
        if (attributes > HtmlDocument::kMaxAttributesPerTag) return HtmlRefusal::TooManyAttributes;
        if (!inTag) return HtmlRefusal::None;
    }
    // The page ended inside the tag, or the tag runs on past the bound.
    return end < html.size() ? HtmlRefusal::TagTooLong : HtmlRefusal::None;
}

// Every "<" or "</" followed by a letter is taken for a tag, including look-alikes
// in comments and scripts, which only makes the bounds stricter.
HtmlRefusal CheckParseBounds(const std::string& html) {
    qsizetype startTags = 0;
    for (std::size_t i = 0; i + 1 < html.size(); ++i) {
        if (html[i] != '<') continue;
        std::size_t name = i + 1;
        if (html[name] == '/') ++name;
        if (name >= html.size() || !IsAsciiLetter(html[name])) continue;
        if (name == i + 1 && ++startTags > HtmlDocument::kMaxStartTags) {
            return HtmlRefusal::TooManyTags;
        }
        if (const HtmlRefusal refusal = ScanTag(html, name); refusal != HtmlRefusal::None) {
            return refusal;
        }
    }
    return HtmlRefusal::None;
}

}  // namespace

QString DecodeHtmlPage(QByteArrayView bytes, QByteArrayView contentTypeHeader,
                       const char* undeclaredFallback) {
    // A byte order mark outranks every declaration.
    if (QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
        return decoder.decode(bytes);
    }
    if (QStringDecoder decoder = DecoderForLabel(CharsetOfContentType(contentTypeHeader));
        decoder.isValid()) {
        return decoder.decode(bytes);
    }
    // Qt answers UTF-8 both for a page that says so and for one that says
    // nothing; only the first tells us the bytes must be read as UTF-8.
    QStringDecoder declared = QStringDecoder::decoderForHtml(bytes);
    if (declared.isValid() && DeclaresCharset(bytes)) {
        if (QStringDecoder decoder = DecoderForLabel(QByteArray(declared.name()));
            decoder.isValid()) {
            return decoder.decode(bytes);
        }
        return declared.decode(bytes);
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

struct HtmlDocument::Impl {
    std::string utf8;  // gumbo points into this for as long as the tree lives
    GumboOutput* output = nullptr;
    HtmlRefusal refusal = HtmlRefusal::None;
};

HtmlDocument::HtmlDocument(const QString& html) : impl_(std::make_unique<Impl>()) {
    impl_->utf8 = html.toStdString();
    impl_->refusal = CheckParseBounds(impl_->utf8);
    if (impl_->refusal != HtmlRefusal::None) return;
    impl_->output =
        gumbo_parse_with_options(&kGumboDefaultOptions, impl_->utf8.data(), impl_->utf8.size());
}

HtmlDocument::~HtmlDocument() {
    if (impl_->output) gumbo_destroy_output(&kGumboDefaultOptions, impl_->output);
}

bool HtmlDocument::isParsed() const {
    return impl_->output != nullptr;
}

HtmlRefusal HtmlDocument::refusal() const {
    return impl_->refusal;
}

std::optional<QString> HtmlDocument::innerTextById(std::string_view id) const {
    if (!impl_->output) return std::nullopt;
    const GumboNode* element = FindElementById(impl_->output->document, id);
    if (!element) return std::nullopt;
    return RenderedText(element);
}

}  // namespace quillot
