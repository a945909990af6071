#include "core/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "core/Text.h"

namespace quillot {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view kEuroSign = "\xE2\x82\xAC";
const auto kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

CodePage936Decoder::CodePage936Decoder() {
    // GB18030 decodes every double-byte character of code page 936 the same way and
    // adds the four-byte ones; only the euro sign's single byte is Microsoft's own.
    const iconv_t converter = iconv_open("UTF-8", "GB18030");
    converter_ = converter == kNoConverter ? nullptr : converter;
}

CodePage936Decoder::~CodePage936Decoder() {
    if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
}

std::size_t CodePage936Decoder::decode(std::string_view bytes, std::string& text) {
    if (converter_ == nullptr) {
        // Without the converter the best we can do is keep ASCII and mark the rest.
        std::size_t unreadable = 0;
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80) {
                text += c;
            } else {
                text += kReplacementCharacter;
                ++unreadable;
            }
        }
        return unreadable;
    }
    const auto converter = static_cast<iconv_t>(converter_);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::size_t unreadable = 0;
    char* input = const_cast<char*>(bytes.data());  // iconv's interface is not const
    std::size_t inputLeft = bytes.size();
    std::size_t used = text.size();
    while (inputLeft > 0) {
        // Two bytes give at most three of UTF-8 and four give four; a single byte
        // (ASCII) gives one.
        text.resize(used + inputLeft * 2 + 8);
        char* output = text.data() + used;
        std::size_t outputLeft = text.size() - used;
        const std::size_t result = iconv(converter, &input, &inputLeft, &output, &outputLeft);
        const int error = errno;
        used = text.size() - outputLeft;
        if (result != static_cast<std::size_t>(-1)) break;
        if (error == E2BIG) continue;
        text.resize(used);
        // EILSEQ: a byte that starts no character. EINVAL: a character cut off by the
        // end of the input. 0x80 is the euro sign in code page 936 only.
        if (static_cast<unsigned char>(*input) == 0x80) {
            text += kEuroSign;
        } else {
            text += kReplacementCharacter;
            ++unreadable;
        }
        used = text.size();
        ++input;
        --inputLeft;
    }
    text.resize(used);
    return unreadable;
}

std::string DecodeCodePage936(std::string_view bytes) {
    std::string text;
    CodePage936Decoder().decode(bytes, text);
    return text;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::string text;
    text.reserve(bytes.size() * 3 / 2);
    const auto unitAt = [&](std::size_t at) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    std::size_t at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        const char32_t unit = unitAt(at);
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < bytes.size()) {
            const char32_t low = unitAt(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                at += 2;
                continue;
            }
        }
        AppendUtf8(text, unit);  // a lone surrogate comes out as U+FFFD
    }
    if (at < bytes.size()) text += kReplacementCharacter;
    return text;
}

}  // namespace quillot
