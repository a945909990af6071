#pragma once

// Small text helpers that core and the tools share: trimming, whole-number parsing
// and walking UTF-8. They work on bytes and know nothing of the data file.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quillot {

// Without leading and trailing blanks: spaces, tabs, line ends and every other
// control character. What a user typed into a field.
inline std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Without leading and trailing spaces and tabs only, as profile files trim names and
// values. Inline: the data file's reader trims every line.
inline std::string_view TrimSpacesAndTabs(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// 64-bit FNV-1a: a stable name for a text, the same on every machine and in every
// release. Not for security.
inline std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// True for one or more ASCII digits and nothing else.
bool IsAsciiDigits(std::string_view text);

// A decimal whole number: an optional "+" or "-", then digits, nothing around them,
// within the range of `Integer`.
template <typename Integer>
std::optional<Integer> ParseDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') return std::nullopt;
    }
    Integer value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
    return value;
}

// The length of the well-formed UTF-8 sequence that starts at `at` (1 to 4), or 0
// when the bytes there are not one: no overlong forms, no surrogates, nothing above
// U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at);

// Calls `visit(at, length)` for each character of `text` in turn, where `length` is
// that of its well-formed UTF-8 sequence, or 0 for a byte of none (passed over
// alone). Stops when `visit` returns false.
template <typename Visit>
void ForEachUtf8Sequence(std::string_view text, Visit&& visit) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (!visit(at, length)) return;
        at += length == 0 ? 1 : length;
    }
}

// The sum of `weight(length)` over the characters of `text`, `length` as for
// ForEachUtf8Sequence: what the many ways of measuring a text have in common.
template <typename Weight>
std::size_t SumOverUtf8Sequences(std::string_view text, Weight&& weight) {
    std::size_t sum = 0;
    ForEachUtf8Sequence(text, [&](std::size_t, std::size_t length) {
        sum += static_cast<std::size_t>(weight(length));
        return true;
    });
    return sum;
}

// True when every byte of `bytes` belongs to a well-formed UTF-8 sequence.
bool IsValidUtf8(std::string_view bytes);

// `bytes` with every byte that does not belong to a well-formed UTF-8 sequence
// replaced by U+FFFD; valid input comes back unchanged.
std::string ToValidUtf8(std::string_view bytes);

// Appends `codePoint` to `text` as UTF-8; a surrogate or a value above U+10FFFF is
// appended as U+FFFD.
void AppendUtf8(std::string& text, char32_t codePoint);

// The length in UTF-16 code units, as the editor counts a topic and the Windows
// program counted a value: one for a character of the Basic Multilingual Plane, two
// for one beyond it, one for a byte of no well-formed sequence (the U+FFFD it is
// shown as).
std::size_t Utf16Length(std::string_view text);

// The length in bytes of the longest prefix of `text` that holds at most `maxUnits`
// UTF-16 code units, counted as Utf16Length counts, and does not end inside a
// character.
std::size_t Utf16PrefixLength(std::string_view text, std::size_t maxUnits);

}  // namespace quillot
