#include "core/IniReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "core/Text.h"
#include "core/TextEncoding.h"

namespace quillot::detail {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

ReadResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes, int& error) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return (error == ENOENT || error == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
    }
    std::size_t expected = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            ::close(fd);
            error = EISDIR;
            return ReadResult::Failed;
        }
        if (S_ISREG(info.st_mode) && info.st_size > 0) {
            expected = static_cast<std::size_t>(info.st_size);
        }
    }
    // Read straight into the string; the size is only a hint, as the file may change
    // while it is read.
    std::size_t filled = 0;
    bytes.resize(std::max<std::size_t>(expected + 1, 4096));
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            error = errno;
            ::close(fd);
            bytes.clear();
            return ReadResult::Failed;
        }
        filled += static_cast<std::size_t>(count);
    }
    ::close(fd);
    bytes.resize(filled);
    return ReadResult::Read;
}

DecodedText DecodeFileText(std::string bytes) {
    DecodedText decoded;
    if (std::string_view(bytes).starts_with(kUtf8Bom)) {
        decoded.byteOrderMark = true;
        decoded.start = kUtf8Bom.size();
    }
    if (IsValidUtf8(std::string_view(bytes).substr(decoded.start))) {
        decoded.text = std::move(bytes);
        return decoded;
    }
    decoded.text = DecodeGb18030(std::string_view(bytes).substr(decoded.start));
    decoded.start = 0;
    // GB18030 has its own byte order mark, which decodes to the UTF-8 one.
    if (std::string_view(decoded.text).starts_with(kUtf8Bom)) {
        decoded.byteOrderMark = true;
        decoded.start = kUtf8Bom.size();
    }
    return decoded;
}

}  // namespace quillot::detail
