#pragma once

// Decoders for the encodings other than UTF-8 that a data file may come in.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillot {

// Code page 936 as the Windows program wrote it (GBK, with the single byte 0x80 for
// "€"), together with GB18030's four-byte characters and its additions to the
// double-byte area. One decoder serves many pieces of one file.
class CodePage936Decoder {
public:
    CodePage936Decoder();
    ~CodePage936Decoder();
    CodePage936Decoder(const CodePage936Decoder&) = delete;
    CodePage936Decoder& operator=(const CodePage936Decoder&) = delete;

    // Appends `bytes` to `text` as UTF-8 and returns how many bytes belonged to no
    // character; each of them became U+FFFD.
    std::size_t decode(std::string_view bytes, std::string& text);

private:
    void* converter_;  // an iconv_t, or nullptr when the system has no GB18030
};

// `bytes` decoded as code page 936, with U+FFFD for bytes of no character.
std::string DecodeCodePage936(std::string_view bytes);

// UTF-16 without its byte order mark as UTF-8. A surrogate without its partner and a
// last odd byte become U+FFFD.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian);

}  // namespace quillot
