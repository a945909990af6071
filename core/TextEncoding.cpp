#include "core/TextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/Text.h"

namespace quillot {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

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

}  // namespace quillot
