#pragma once

// Reading a data file's bytes and turning them into UTF-8 text.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillot::detail {

enum class ReadResult { Read, Missing, Failed };

// The whole file in `bytes`. A missing file (or a missing folder on its path) is
// Missing; anything else that stops the read is Failed with `error` set to errno.
// A file larger than kMaxDataFileBytes (found before any of it is read) or with more
// than kMaxDataFileSections section headers is Failed with EFBIG.
ReadResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes, int& error);

// How many lines of `bytes` begin with "[" after blanks, counting no further than
// one past `limit`. UTF-16 text counts as well: its NUL halves are passed over.
std::size_t SectionHeadersAtMost(std::string_view bytes, std::size_t limit);

// A file's text as UTF-8.
struct DecodedText {
    std::string text;
    std::size_t start = 0;       // where the content begins, past a byte order mark
    bool byteOrderMark = false;  // the file began with one, or is to be written with one
    bool converted = false;      // `text` is not the file's own bytes
};

// UTF-16 with its byte order mark, and GB18030 with its own, are decoded whole. Any
// other file is read line by line, as UTF-8 or as code page 936 (the Windows
// program's encoding), so that a file that mixes them reads right; a line that both
// read is judged by what each reading makes of it, unless a UTF-8 byte order mark
// says it is UTF-8. Line ends are CR, LF or CRLF. A file that is UTF-8 throughout is
// kept as it is, without a copy; a converted one gets the mark.
DecodedText DecodeFileText(std::string bytes);

// Whether a line of UTF-8 that we write could be read back as code page 936 from a
// file without a UTF-8 byte order mark.
bool MayReadAsCodePage936(std::string_view line);

}  // namespace quillot::detail
