#include "core/TextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quillot {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence starting at `at`, or 0 when the
// bytes there are not one.
std::size_t SequenceLength(std::string_view bytes, std::size_t at) {
    const auto byteAt = [&](std::size_t index) -> unsigned char {
        return static_cast<unsigned char>(bytes[index]);
    };
    const unsigned char lead = byteAt(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) secondLow = 0xA0;   // overlong
        if (lead == 0xED) secondHigh = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) secondLow = 0x90;   // overlong
        if (lead == 0xF4) secondHigh = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() - at < length) return 0;
    const unsigned char second = byteAt(at + 1);
    if (second < secondLow || second > secondHigh) return 0;
    for (std::size_t index = at + 2; index < at + length; ++index) {
        if (!IsContinuation(byteAt(index))) return 0;
    }
    return length;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Data files are mostly ASCII: skip it eight bytes at a time.
        while (bytes.size() - at >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at, sizeof word);
            if ((word & 0x8080808080808080ull) != 0) break;
            at += 8;
        }
        if (at == bytes.size()) break;
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = SequenceLength(bytes, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string ToValidUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + 16);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = SequenceLength(bytes, at);
        if (length == 0) {
            text += kReplacementCharacter;
            ++at;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

std::string DecodeGb18030(std::string_view bytes) {
    iconv_t converter = iconv_open("UTF-8", "GB18030");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter the best we can do is keep ASCII and mark the rest.
        return ToValidUtf8(bytes);
    }
    std::string text;
    // One GB18030 byte never gives more than two bytes of UTF-8 (two bytes give at
    // most three, four give four), so this is usually enough in one go.
    std::string buffer(bytes.size() * 2 + 16, '\0');
    char* input = const_cast<char*>(bytes.data());  // iconv's interface is not const
    std::size_t inputLeft = bytes.size();
    while (inputLeft > 0) {
        char* output = buffer.data();
        std::size_t outputLeft = buffer.size();
        const std::size_t result = iconv(converter, &input, &inputLeft, &output, &outputLeft);
        const int error = errno;
        text.append(buffer.data(), buffer.size() - outputLeft);
        if (result != static_cast<std::size_t>(-1)) break;
        if (error == E2BIG) continue;
        if (error != EILSEQ && error != EINVAL) {
            text += ToValidUtf8(std::string_view(input, inputLeft));
            break;
        }
        // EILSEQ: a byte that starts no GB18030 character. EINVAL: a character cut
        // off by the end of the input. Either way mark it and go on.
        text += kReplacementCharacter;
        ++input;
        --inputLeft;
    }
    iconv_close(converter);
    // The converter's output is UTF-8 by construction; this guards against a
    // converter that maps something into invalid sequences.
    return IsValidUtf8(text) ? text : ToValidUtf8(text);
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    std::size_t length = maxBytes;
    // Step back over continuation bytes to the start of the character that the limit
    // cuts, at most three of them in well-formed text.
    std::size_t stepped = 0;
    while (length > 0 && stepped < 3 && IsContinuation(static_cast<unsigned char>(text[length]))) {
        --length;
        ++stepped;
    }
    return length;
}

std::size_t Utf16PrefixLength(std::string_view text, std::size_t maxUnits) {
    // A character never takes more UTF-16 units than UTF-8 bytes.
    if (text.size() <= maxUnits) return text.size();
    std::size_t at = 0;
    std::size_t units = 0;
    while (at < text.size()) {
        const std::size_t length = std::max<std::size_t>(SequenceLength(text, at), 1);
        const std::size_t width = length == 4 ? 2 : 1;
        if (units + width > maxUnits) break;
        units += width;
        at += length;
    }
    return at;
}

}  // namespace quillot
