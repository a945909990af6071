#include "core/IniReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/IniDocument.h"
#include "core/Text.h"
#include "core/TextEncoding.h"

namespace quillot::detail {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kGb18030Bom = "\x84\x31\x95\x33";

// Whether some byte is 0xC0..0xDF, the lead of a two-byte sequence in UTF-8. Only
// lines with such sequences alone can be read both as UTF-8 and as code page 936
// and say the same thing to neither: Chinese in UTF-8 takes three bytes a character.
bool HasTwoByteLead(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xE0) == 0xC0; });
}

enum class Reading : std::uint8_t { Ascii, Utf8, CodePage936, Undecided };

bool IsAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A line that is valid UTF-8 made of ASCII and two-byte sequences whose second byte
// is 0xA1 or above reads just as well as code page 936: there every such sequence is
// one of the 6,763 Chinese characters of GB2312. Its UTF-8 reading, characters from
// U+0080 to U+07FF, decides, one run of them (between ASCII characters) at a time:
// - Western text has its accented letters inside words of ASCII letters ("Café",
//   "Müller") or in runs of three or more, and its symbols on their own ("25°C",
//   "© 2024"): UTF-8.
// - A combining mark without a letter before it, a modifier letter, or Armenian,
//   Hebrew, Arabic, Syriac, Thaana or N'Ko is Chinese read wrongly: "通知" (CD A8 D6
//   AA) reads as U+0368 U+05AA, a combining mark and a Hebrew accent.
// - Anything else (Greek or Cyrillic, one or two accented letters on their own)
//   the rest of the file decides.
Reading JudgeTwoByteLine(std::string_view line) {
    const auto codeAt = [&](std::size_t at) -> char32_t {
        return (static_cast<unsigned char>(line[at]) & 0x1F) << 6 |
               (static_cast<unsigned char>(line[at + 1]) & 0x3F);
    };
    const auto asciiLetterAt = [&](std::size_t at) {
        return at < line.size() && IsAsciiLetter(static_cast<unsigned char>(line[at]));
    };
    bool western = true;
    for (std::size_t at = 0; at < line.size();) {
        if (static_cast<unsigned char>(line[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t runBegin = at;
        const bool letterBefore = runBegin > 0 && asciiLetterAt(runBegin - 1);
        std::size_t letters = 0;
        std::size_t symbols = 0;
        std::size_t others = 0;
        for (; at < line.size() && static_cast<unsigned char>(line[at]) >= 0x80; at += 2) {
            const char32_t c = codeAt(at);
            const bool combining = c >= 0x300 && c <= 0x36F;
            const bool afterLetter = at == runBegin ? letterBefore : letters > 0;
            if (combining && afterLetter) continue;  // an accent on the letter before it
            if ((c >= 0x250 && c <= 0x36F) || c >= 0x530) return Reading::CodePage936;
            if ((c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7) {
                ++symbols;
            } else if (c >= 0xC0 && c <= 0x24F) {
                ++letters;
            } else {
                ++others;
            }
        }
        const bool touchesLetter = letterBefore || asciiLetterAt(at);
        const bool lonelySymbol = symbols == 1 && letters == 0 && others == 0;
        const bool latinWord = symbols == 0 && others == 0 && (touchesLetter || letters >= 3);
        if (!lonelySymbol && !latinWord) western = false;
    }
    return western ? Reading::Utf8 : Reading::Undecided;
}

// How one line reads, from its bytes alone.
Reading JudgeLine(std::string_view line) {
    bool ascii = true;
    bool wide = false;       // a byte that leads three or four bytes of UTF-8
    bool lowSecond = false;  // a second byte below 0xA1
    for (std::size_t at = 0; at < line.size(); ++at) {
        const auto byte = static_cast<unsigned char>(line[at]);
        if (byte < 0x80) continue;
        ascii = false;
        if (byte >= 0xE0) wide = true;
        if ((byte & 0xE0) == 0xC0 && at + 1 < line.size() &&
            static_cast<unsigned char>(line[at + 1]) < 0xA1) {
            lowSecond = true;
        }
    }
    if (ascii) return Reading::Ascii;
    if (!IsValidUtf8(line)) return Reading::CodePage936;
    // Chinese in UTF-8, or characters that code page 936 would read as rare ones
    // outside GB2312.
    if (wide || lowSecond) return Reading::Utf8;
    return JudgeTwoByteLine(line);
}

std::size_t UnreadableUtf8Bytes(std::string_view bytes) {
    return SumOverUtf8Sequences(bytes, [](std::size_t length) { return length == 0 ? 1 : 0; });
}

// The length of the line that starts at `at`, without its line end.
std::size_t LineLength(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    return end - at;
}

std::size_t LineEndLength(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

// What a byte order mark at the start of the file said.
enum class Mark : std::uint8_t { None, Utf8, Gb18030 };

// Decodes `content` one line at a time into `text`; false when every line is UTF-8
// as it stands (never for GB18030's mark), and `text` is left empty.
bool DecodeLineByLine(std::string_view content, Mark mark, std::string& text) {
    std::vector<Reading> readings;
    std::size_t utf8Lines = 0;
    std::size_t legacyLines = 0;
    for (std::size_t at = 0; at < content.size();) {
        const std::size_t length = LineLength(content, at);
        const std::string_view line = content.substr(at, length);
        Reading reading = JudgeLine(line);
        // A byte order mark names the encoding. With UTF-8's, only a line that is not
        // UTF-8 is read otherwise (a section pasted in from the Windows program's
        // file); with GB18030's, every line is code page 936.
        if (mark == Mark::Utf8 && reading != Reading::Ascii && reading != Reading::Utf8 &&
            IsValidUtf8(line)) {
            reading = Reading::Utf8;
        }
        if (mark == Mark::Gb18030 && reading != Reading::Ascii) reading = Reading::CodePage936;
        if (reading == Reading::Utf8) ++utf8Lines;
        if (reading == Reading::CodePage936) ++legacyLines;
        readings.push_back(reading);
        at += length + LineEndLength(content, at + length);
    }
    // A line that neither reading settles goes with most of the file, and with no
    // other evidence stays UTF-8: that reading leaves its bytes as they are.
    const Reading undecided = legacyLines > utf8Lines ? Reading::CodePage936 : Reading::Utf8;
    bool anyLegacy = false;
    for (Reading& reading : readings) {
        if (reading == Reading::Undecided) reading = undecided;
        anyLegacy = anyLegacy || reading == Reading::CodePage936;
    }
    if (!anyLegacy && mark != Mark::Gb18030) return false;

    CodePage936Decoder decoder;
    text.reserve(content.size() + content.size() / 2);
    std::size_t index = 0;
    for (std::size_t at = 0; at < content.size(); ++index) {
        const std::size_t length = LineLength(content, at);
        const std::string_view line = content.substr(at, length);
        if (readings[index] == Reading::CodePage936) {
            const std::size_t before = text.size();
            const std::size_t unreadable = decoder.decode(line, text);
            // A line that is neither keeps the reading that loses fewer bytes.
            if (unreadable > 0 && UnreadableUtf8Bytes(line) < unreadable) {
                text.resize(before);
                text += ToValidUtf8(line);
            }
        } else {
            text += line;
        }
        const std::size_t endLength = LineEndLength(content, at + length);
        text.append(content.substr(at + length, endLength));
        at += length + endLength;
    }
    return true;
}

}  // namespace

std::size_t SectionHeadersAtMost(std::string_view bytes, std::size_t limit) {
    // Line by line in the raw bytes, whatever the encoding: a NUL beside an ASCII
    // byte is the other half of a UTF-16 unit, skipped with the blanks.
    std::size_t count = 0;
    bool lineStart = true;
    for (const char c : bytes) {
        if (c == '\n' || c == '\r') {
            lineStart = true;
        } else if (lineStart && c == '[') {
            if (++count > limit) break;
            lineStart = false;
        } else if (c != ' ' && c != '\t' && c != '\0') {
            lineStart = false;
        }
    }
    return count;
}

bool MayReadAsCodePage936(std::string_view line) {
    const Reading reading = JudgeLine(line);
    return reading == Reading::CodePage936 || reading == Reading::Undecided;
}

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
    const auto tooLarge = [&] {
        ::close(fd);
        bytes.clear();
        bytes.shrink_to_fit();
        error = EFBIG;
        return ReadResult::Failed;
    };
    if (expected > kMaxDataFileBytes) return tooLarge();
    // Read straight into the string; the size is only a hint, as the file may change
    // while it is read, and a device or a pipe has none: the bound holds for the
    // bytes read as well.
    std::size_t filled = 0;
    bytes.resize(std::max<std::size_t>(expected + 1, 4096));
    for (;;) {
        if (filled > kMaxDataFileBytes) return tooLarge();
        if (filled == bytes.size()) bytes.resize(std::min(bytes.size() * 2, kMaxDataFileBytes + 1));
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
    bytes.resize(filled);
    if (SectionHeadersAtMost(bytes, kMaxDataFileSections) > kMaxDataFileSections) return tooLarge();
    ::close(fd);
    return ReadResult::Read;
}

DecodedText DecodeFileText(std::string bytes) {
    DecodedText decoded;
    const std::string_view all = bytes;
    if (all.starts_with(kUtf16LeBom) || all.starts_with(kUtf16BeBom)) {
        // Windows Notepad's "Unicode" and "Unicode big endian". Written back as UTF-8
        // with its own mark, so that the file still says it is Unicode.
        decoded.text = DecodeUtf16(all.substr(2), all.starts_with(kUtf16BeBom));
        decoded.byteOrderMark = true;
        decoded.converted = true;
        return decoded;
    }
    Mark mark = Mark::None;
    std::size_t start = 0;
    if (all.starts_with(kGb18030Bom)) {
        mark = Mark::Gb18030;
        start = kGb18030Bom.size();
    } else if (all.starts_with(kUtf8Bom)) {
        mark = Mark::Utf8;
        start = kUtf8Bom.size();
        decoded.byteOrderMark = true;
        decoded.start = start;
    }
    const std::string_view content = all.substr(start);
    // The common case costs one pass: UTF-8 in which no line can be mistaken for
    // code page 936.
    if (mark != Mark::Gb18030 && !HasTwoByteLead(content) && IsValidUtf8(content)) {
        decoded.text = std::move(bytes);
        return decoded;
    }
    if (std::string text; DecodeLineByLine(content, mark, text)) {
        decoded.text = std::move(text);
        // Written back with the mark, so that the next read takes every line as the
        // UTF-8 it now is.
        decoded.start = 0;
        decoded.byteOrderMark = true;
        decoded.converted = true;
    } else {
        decoded.text = std::move(bytes);
    }
    return decoded;
}

}  // namespace quillot::detail
