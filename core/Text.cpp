/*
 * Checks, repairs, measures and writes UTF-8, keeping no state between calls. Utf8SequenceLength
 * alone decides what counts as a character; validation calls it directly, while repair and the
 * UTF-16 counts reach it through the header's walkers. Its 0 condemns a single byte: the walk
 * resumes at the very next one, so damage does not swallow a good character behind it.
 */
#include "core/Text.h"

#include <cstdint>
#include <cstring>

namespace quillot {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

bool IsAsciiDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// `at` must be less than bytes.size(), because the lead byte is read before any length check.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
    const auto byteAt = [&](std::size_t index) -> unsigned char {
        return static_cast<unsigned char>(bytes[index]);
    };
    const unsigned char lead = byteAt(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Only the second byte's range depends on the lead; later bytes may be anything from 0x80 to
    // 0xBF.
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they end in the final branch, as
    // do stray continuation bytes.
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
    // This must come before the reads below. A text ending in E2 82 has 2 bytes left of 3 and
    // gives 0.
    if (bytes.size() - at < length) return 0;
    const unsigned char second = byteAt(at + 1);
    if (second < secondLow || second > secondHigh) return 0;
    for (std::size_t index = at + 2; index < at + length; ++index) {
        if (!IsContinuation(byteAt(index))) return 0;
    }
    return length;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Data files are mostly ASCII: skip it eight bytes at a time.
        while (bytes.size() - at >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at, sizeof word);
            // A high bit marks a non-ASCII byte somewhere in these eight; `at` stays put, and the
            // code below steps up to it singly.
            if ((word & 0x8080808080808080ull) != 0) break;
            at += 8;
        }
        if (at == bytes.size()) break;
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(bytes, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string ToValidUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + 16);
    ForEachUtf8Sequence(bytes, [&](std::size_t at, std::size_t length) {
        if (length == 0) {
            text += kReplacementCharacter;
        } else {
            text.append(bytes.substr(at, length));
        }
        return true;
    });
    return text;
}

void AppendUtf8(std::string& text, char32_t codePoint) {
    const auto add = [&](std::uint32_t byte) { text += static_cast<char>(byte); };
    const std::uint32_t c = codePoint;
    if (c < 0x80) {
        add(c);
    } else if (c < 0x800) {
        add(0xC0 | (c >> 6));
        add(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            text += kReplacementCharacter;
            return;
        }
        // U+20AC, for example, becomes E2 82 AC: the top 4 bits, then 6, then 6.
        add(0xE0 | (c >> 12));
        add(0x80 | ((c >> 6) & 0x3F));
        add(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        add(0xF0 | (c >> 18));
        add(0x80 | ((c >> 12) & 0x3F));
        add(0x80 | ((c >> 6) & 0x3F));
        add(0x80 | (c & 0x3F));
    } else {
        text += kReplacementCharacter;
    }
}

std::size_t Utf16Length(std::string_view text) {
    return SumOverUtf8Sequences(text, [](std::size_t length) { return length == 4 ? 2 : 1; });
}

std::size_t Utf16PrefixLength(std::string_view text, std::size_t maxUnits) {
    // A character never takes more UTF-16 units than UTF-8 bytes.
    if (text.size() <= maxUnits) return text.size();
    std::size_t end = 0;
    std::size_t units = 0;
    ForEachUtf8Sequence(text, [&](std::size_t at, std::size_t length) {
        const std::size_t width = length == 4 ? 2 : 1;
        // A pair that would straddle the limit is left out whole: "a" and a four-byte character
        // with maxUnits 2 give 1, as 1 + 2 exceeds 2.
        if (units + width > maxUnits) return false;
        units += width;
        end = at + (length == 0 ? 1 : length);
        return true;
    });
    return end;
}

}  // namespace quillot
