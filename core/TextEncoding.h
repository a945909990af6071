#pragma once

// Byte-level text helpers for the data file: UTF-8 checks and repair, and reading the
// GB18030 files the Windows program wrote.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillot {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// `bytes` with every byte that does not belong to a well-formed UTF-8 sequence
// replaced by U+FFFD; valid input comes back unchanged.
std::string ToValidUtf8(std::string_view bytes);

// GB18030 bytes as UTF-8. Bytes that are not GB18030 become U+FFFD, so no line of
// a damaged file is lost.
std::string DecodeGb18030(std::string_view bytes);

// The length of the longest prefix of the UTF-8 text `text` that is at most
// `maxBytes` long and does not end inside a character.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes);

// The length in bytes of the longest prefix of `text` that holds at most `maxUnits`
// UTF-16 code units (one for a character of the Basic Multilingual Plane, two for one
// beyond it) and does not end inside a character. A byte that belongs to no
// well-formed sequence counts as one unit, as the U+FFFD it would be shown as.
std::size_t Utf16PrefixLength(std::string_view text, std::size_t maxUnits);

}  // namespace quillot
