#pragma once

// Reading a data file's bytes and turning them into UTF-8 text.

#include <cstddef>
#include <filesystem>
#include <string>

namespace quillot::detail {

enum class ReadResult { Read, Missing, Failed };

// The whole file in `bytes`. A missing file (or a missing folder on its path) is
// Missing; anything else that stops the read is Failed with `error` set to errno.
ReadResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes, int& error);

// A file's text as UTF-8.
struct DecodedText {
    std::string text;
    std::size_t start = 0;       // where the content begins, past a byte order mark
    bool byteOrderMark = false;  // the file began with one
};

// UTF-8 (with or without a byte order mark) is kept as it is; anything else is read
// as GB18030.
DecodedText DecodeFileText(std::string bytes);

}  // namespace quillot::detail
