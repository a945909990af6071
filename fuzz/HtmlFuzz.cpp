// Arbitrary bytes as a downloaded page: decoding by any declared charset, the
// bounds checked before parsing, gumbo under its memory bound and the text of the
// lookup's elements must neither crash nor break their promises. The last byte
// picks the Content-Type header, so that header charsets are reached too. Seed it
// with fuzz/html-seeds and the dictionary fuzz/html.dict.

#include <QByteArrayView>
#include <QString>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fuzz/FuzzCheck.h"
#include "platform/HtmlText.h"

using namespace Qt::StringLiterals;

namespace {

using quillot::HtmlDocument;
using quillot::HtmlRefusal;

constexpr std::array<const char*, 8> kContentTypes = {
    "",
    "text/html",
    "text/html; charset=utf-8",
    "text/html; charset=gb2312",
    "text/html; charset=\"GBK\"",
    "text/html; charset=utf-7",
    "text/html; charset=UTF-16LE",
    "text/html; charset=iso-8859-1",
};

constexpr std::array<const char*, 7> kIds = {"txtMobile",   "txtProvince", "txtCity", "txtAreaCode",
                                             "txtPostCode", "txtCard",     "a"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* contentType = kContentTypes[data[size - 1] % kContentTypes.size()];
    const QByteArrayView bytes(data, static_cast<qsizetype>(size - 1));
    const QString page = quillot::DecodeHtmlPage(bytes, contentType, "GB18030");

    const HtmlDocument document(page);
    Check(document.isParsed() == (document.refusal() == HtmlRefusal::None));
    // Nothing here asks the parse to stop. A parse given up at the time bound (an
    // instrumented build on a busy machine gets there with the slowest pages the
    // bounds let through) must still end on its own, and soon.
    Check(document.refusal() != HtmlRefusal::Interrupted);
    if (document.refusal() == HtmlRefusal::TooSlow) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (HtmlDocument::parsesRunning() > 0 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Outside preformatted elements, blanks are collapsed to one space.
    bool mayPreformat = false;
    for (const char* tag : {"pre", "listing", "xmp", "plaintext"}) {
        mayPreformat = mayPreformat || page.contains(QLatin1StringView(tag), Qt::CaseInsensitive);
    }
    for (const char* id : kIds) {
        const std::optional<QString> text = document.innerTextById(id);
        Check(document.isParsed() || !text);
        if (text && !mayPreformat) Check(!text->contains(u"  "_s));
    }
    // The parse has ended and left the slot free for the next page.
    Check(HtmlDocument::parsesRunning() == 0);
    return 0;
}
