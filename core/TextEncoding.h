#pragma once

// Decoders for the encodings other than UTF-8 that a data file may come in.

#include <string>
#include <string_view>

namespace quillot {

// GB18030 bytes as UTF-8. Bytes that are not GB18030 become U+FFFD, so no line of
// a damaged file is lost.
std::string DecodeGb18030(std::string_view bytes);

}  // namespace quillot
