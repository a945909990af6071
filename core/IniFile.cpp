#include "core/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "core/TextEncoding.h"

namespace quillot {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

enum class LineEnding : std::uint8_t { None, Lf, CrLf };
enum class LineKind : std::uint8_t { Other, Header, Key };

std::string_view EndingText(LineEnding ending) {
    switch (ending) {
        case LineEnding::Lf:
            return "\n";
        case LineEnding::CrLf:
            return "\r\n";
        case LineEnding::None:
            break;
    }
    return {};
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names compare ignoring ASCII case only, as Windows profile files do; other bytes
// must match exactly.
struct CaseInsensitiveHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (char c : text) {
            hash ^= static_cast<unsigned char>(AsciiLower(c));
            hash *= 1099511628211ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

struct CaseInsensitiveEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
        }
        return true;
    }
};

template <typename Value>
using NameMap = std::unordered_map<std::string, Value, CaseInsensitiveHash, CaseInsensitiveEqual>;

// A '\r' left at the end of a line (a lone CR before the end of the file) counts as
// a blank, so that it never ends up inside a name or value.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    std::size_t end = text.size();
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string_view CutAtLineBreak(std::string_view text) {
    return text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
}

// A name as the file would give it back: one line, trimmed, valid UTF-8.
std::string NormalizeName(std::string_view name) {
    return ToValidUtf8(Trim(CutAtLineBreak(name)));
}

std::optional<int> ParseDecimalInteger(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    }
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

IoStatus FailureFromErrno(int error) {
    return IoStatus::Failure(std::strerror(error));
}

struct Line {
    std::size_t offset = 0;  // into the loaded text, or 0 for an owned line
    std::size_t length = 0;
    std::size_t owned = kNone;  // index of the text written by us, if any
    // Positions inside the line: the name of a header or key, the value of a key.
    std::size_t nameBegin = 0;
    std::size_t nameLength = 0;
    std::size_t valueBegin = 0;
    std::size_t valueLength = 0;
    LineKind kind = LineKind::Other;
    LineEnding ending = LineEnding::None;
    bool deleted = false;
};

// Works out what a line is. Anything that is neither a header nor a key line is kept
// as it stands and otherwise ignored. Names are cut at a stray '\r' inside the line
// the same way as the names callers pass, so that every listed name can be found.
void Classify(Line& line, std::string_view content) {
    line.kind = LineKind::Other;
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            const std::string_view name = Trim(CutAtLineBreak(trimmed.substr(1, close - 1)));
            line.kind = LineKind::Header;
            line.nameBegin = static_cast<std::size_t>(name.data() - content.data());
            line.nameLength = name.size();
            return;
        }
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view name = Trim(CutAtLineBreak(content.substr(0, equals)));
    if (name.empty()) return;
    const std::string_view value = Trim(content.substr(equals + 1));
    line.kind = LineKind::Key;
    line.nameBegin = static_cast<std::size_t>(name.data() - content.data());
    line.nameLength = name.size();
    line.valueBegin = static_cast<std::size_t>(value.data() - content.data());
    line.valueLength = value.size();
}

// A section header with the lines below it up to the next header. The lines before
// the first header form a block without a header.
struct Block {
    std::vector<Line> lines;
    std::size_t section = kNone;  // set on the first block of a section; repeats are opaque
    std::size_t lastKeyLine = 0;  // where new keys go after; 0 is the header
    bool erased = false;
};

struct Section {
    std::string name;  // first spelling
    std::size_t block = kNone;
    std::vector<std::size_t> repeatedBlocks;  // later headers of the same name
    NameMap<std::size_t> keys;                // first key line of each name
    bool hasRepeatedKeys = false;
};

}  // namespace

struct IniDocument::Impl {
    std::string text;  // the decoded file; lines not written by us point into it
    std::vector<std::string> ownedLines;
    std::vector<Block> blocks{1};
    std::vector<Section> sections;
    NameMap<std::size_t> sectionIndex;
    LineEnding newline = LineEnding::Lf;
    bool bom = false;
    std::uint64_t changes = 0;

    std::string_view LineText(const Line& line) const {
        if (line.owned != kNone) return ownedLines[line.owned];
        return std::string_view(text).substr(line.offset, line.length);
    }
    std::string_view LineName(const Line& line) const {
        return LineText(line).substr(line.nameBegin, line.nameLength);
    }
    std::string_view LineValue(const Line& line) const {
        return LineText(line).substr(line.valueBegin, line.valueLength);
    }

    void SetOwnedText(Line& line, std::string content) {
        line.offset = 0;
        line.length = content.size();
        if (line.owned == kNone) {
            line.owned = ownedLines.size();
            ownedLines.push_back(std::move(content));
        } else {
            ownedLines[line.owned] = std::move(content);
        }
        Classify(line, LineText(line));
    }

    void AddParsedLine(Line line) {
        Classify(line, LineText(line));
        if (line.kind == LineKind::Header) {
            StartBlock(std::move(line));
            return;
        }
        Block& block = blocks.back();
        const std::size_t index = block.lines.size();
        if (line.kind == LineKind::Key && block.section != kNone) {
            Section& section = sections[block.section];
            if (!section.keys.try_emplace(std::string(LineName(line)), index).second) {
                section.hasRepeatedKeys = true;
            }
            block.lastKeyLine = index;
        }
        block.lines.push_back(std::move(line));
    }

    void StartBlock(Line header) {
        const std::size_t blockIndex = blocks.size();
        Block& block = blocks.emplace_back();
        const std::string_view name = LineName(header);
        if (const auto found = sectionIndex.find(name); found != sectionIndex.end()) {
            sections[found->second].repeatedBlocks.push_back(blockIndex);
        } else {
            block.section = sections.size();
            Section& section = sections.emplace_back();
            section.name = std::string(name);
            section.block = blockIndex;
            sectionIndex.emplace(section.name, block.section);
        }
        block.lines.push_back(std::move(header));
    }

    const Section* FindSection(std::string_view name) const {
        const auto found = sectionIndex.find(name);
        return found == sectionIndex.end() ? nullptr : &sections[found->second];
    }

    const Line* FindKey(std::string_view sectionName, std::string_view keyName) const {
        const Section* section = FindSection(sectionName);
        if (section == nullptr) return nullptr;
        const auto found = section->keys.find(keyName);
        if (found == section->keys.end()) return nullptr;
        return &blocks[section->block].lines[found->second];
    }

    Section& FindOrAddSection(const std::string& name) {
        if (const auto found = sectionIndex.find(name); found != sectionIndex.end()) {
            return sections[found->second];
        }
        Line header;
        header.ending = newline;
        SetOwnedText(header, "[" + name + "]");
        StartBlock(std::move(header));
        return sections.back();
    }
};

IniDocument::IniDocument() : impl_(std::make_unique<Impl>()) {}
IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;
IniDocument::IniDocument(const IniDocument& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
IniDocument& IniDocument::operator=(const IniDocument& other) {
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument document;
    Impl& impl = *document.impl_;
    if (bytes.starts_with(kUtf8Bom)) {
        impl.bom = true;
        bytes.remove_prefix(kUtf8Bom.size());
    }
    if (IsValidUtf8(bytes)) {
        impl.text = std::string(bytes);
    } else {
        impl.text = DecodeGb18030(bytes);
        // GB18030 has its own byte order mark, which decodes to the UTF-8 one.
        if (std::string_view(impl.text).starts_with(kUtf8Bom)) {
            impl.bom = true;
            impl.text.erase(0, kUtf8Bom.size());
        }
    }

    const std::string_view text = impl.text;
    bool newlineKnown = false;
    std::size_t start = 0;
    while (start < text.size()) {
        Line line;
        line.offset = start;
        std::size_t end = text.find('\n', start);
        std::size_t next = 0;
        if (end == std::string_view::npos) {
            end = text.size();
            next = end;
        } else {
            next = end + 1;
            line.ending = LineEnding::Lf;
            if (end > start && text[end - 1] == '\r') {
                --end;
                line.ending = LineEnding::CrLf;
            }
            if (!newlineKnown) {
                impl.newline = line.ending;
                newlineKnown = true;
            }
        }
        line.length = end - start;
        impl.AddParsedLine(std::move(line));
        start = next;
    }
    return document;
}

namespace {

enum class ReadResult { Read, Missing, Failed };

ReadResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes, int& error) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return (error == ENOENT || error == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            ::close(fd);
            error = EISDIR;
            return ReadResult::Failed;
        }
        if (S_ISREG(info.st_mode) && info.st_size > 0) {
            bytes.reserve(static_cast<std::size_t>(info.st_size));
        }
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            error = errno;
            ::close(fd);
            return ReadResult::Failed;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return ReadResult::Read;
}

}  // namespace

IoStatus IniDocument::TryLoad(const std::filesystem::path& path, IniDocument& document) {
    std::string bytes;
    int error = 0;
    switch (ReadWholeFile(path, bytes, error)) {
        case ReadResult::Read:
            document = Parse(bytes);
            return IoStatus::Success();
        case ReadResult::Missing:
            document = IniDocument();
            return IoStatus::Success();
        case ReadResult::Failed:
            break;
    }
    document = IniDocument();
    return FailureFromErrno(error);
}

IniDocument IniDocument::Load(const std::filesystem::path& path) {
    IniDocument document;
    (void)TryLoad(path, document);  // an unreadable file reads as empty
    return document;
}

bool IniDocument::IsValidKeyName(std::string_view key) {
    const std::string name = NormalizeName(key);
    return !name.empty() && name.find('=') == std::string::npos && name.front() != ';' &&
           name.front() != '#' && name.front() != '[';
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
    const Line* line = impl_->FindKey(NormalizeName(section), NormalizeName(key));
    if (line == nullptr) return std::nullopt;
    const std::string_view value = impl_->LineValue(*line);
    return std::string(value.substr(0, Utf8PrefixLength(value, kMaxIniValueLength)));
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    if (std::optional<std::string> value = Find(section, key)) return std::move(*value);
    return std::string(defaultValue.substr(0, Utf8PrefixLength(defaultValue, kMaxIniValueLength)));
}

int IniDocument::ReadInteger(std::string_view section, std::string_view key,
                             int defaultValue) const {
    const std::optional<std::string> value = Find(section, key);
    if (!value) return defaultValue;
    return ParseDecimalInteger(*value).value_or(defaultValue);
}

bool IniDocument::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    names.reserve(impl_->sectionIndex.size());
    for (const Block& block : impl_->blocks) {
        if (!block.erased && block.section != kNone) {
            names.push_back(impl_->sections[block.section].name);
        }
    }
    return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view sectionName) const {
    std::vector<std::string> names;
    const Section* section = impl_->FindSection(NormalizeName(sectionName));
    if (section == nullptr) return names;
    const std::vector<Line>& lines = impl_->blocks[section->block].lines;
    names.reserve(section->keys.size());
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const Line& line = lines[index];
        if (line.deleted || line.kind != LineKind::Key) continue;
        const std::string_view name = impl_->LineName(line);
        // Only the first line of a repeated key counts.
        const auto found = section->keys.find(name);
        if (found != section->keys.end() && found->second == index) names.emplace_back(name);
    }
    return names;
}

bool IniDocument::HasSection(std::string_view section) const {
    return impl_->FindSection(NormalizeName(section)) != nullptr;
}

void IniDocument::WriteString(std::string_view sectionName, std::string_view keyName,
                              std::string_view value) {
    if (!IsValidKeyName(keyName)) return;
    const std::string key = NormalizeName(keyName);
    const std::string text = ToValidUtf8(CutAtLineBreak(value));
    Impl& impl = *impl_;
    Section& section = impl.FindOrAddSection(NormalizeName(sectionName));
    Block& block = impl.blocks[section.block];
    if (const auto found = section.keys.find(key); found != section.keys.end()) {
        // Keep everything up to the old value (the key's spelling, blanks around "=").
        Line& line = block.lines[found->second];
        std::string content(impl.LineText(line).substr(0, line.valueBegin));
        content += text;
        impl.SetOwnedText(line, std::move(content));
    } else {
        // Right after the section's last key line, so that blank lines and comments
        // that close the section stay below its keys. Only lines that are no key
        // move, so the positions held in the key map stay right.
        Line line;
        line.ending = impl.newline;
        impl.SetOwnedText(line, key + "=" + text);
        const std::size_t index = block.lastKeyLine + 1;
        block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(index),
                           std::move(line));
        section.keys.emplace(key, index);
        block.lastKeyLine = index;
    }
    ++impl.changes;
}

void IniDocument::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniDocument::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniDocument::EraseSection(std::string_view sectionName) {
    Impl& impl = *impl_;
    const auto found = impl.sectionIndex.find(NormalizeName(sectionName));
    if (found == impl.sectionIndex.end()) return;
    // Blocks are only marked; Serialize skips them. This keeps erasing many sections
    // of one document linear.
    Section& section = impl.sections[found->second];
    impl.blocks[section.block].erased = true;
    for (std::size_t repeated : section.repeatedBlocks) impl.blocks[repeated].erased = true;
    section.keys = {};
    section.repeatedBlocks = {};
    impl.sectionIndex.erase(found);
    ++impl.changes;
}

void IniDocument::DeleteKey(std::string_view sectionName, std::string_view keyName) {
    Impl& impl = *impl_;
    const auto foundSection = impl.sectionIndex.find(NormalizeName(sectionName));
    if (foundSection == impl.sectionIndex.end()) return;
    Section& section = impl.sections[foundSection->second];
    const std::string key = NormalizeName(keyName);
    const auto found = section.keys.find(key);
    if (found == section.keys.end()) return;
    std::vector<Line>& lines = impl.blocks[section.block].lines;
    const std::size_t index = found->second;
    lines[index].deleted = true;
    section.keys.erase(found);
    if (section.hasRepeatedKeys) {
        // A later line of the same name now is the key.
        for (std::size_t later = index + 1; later < lines.size(); ++later) {
            const Line& line = lines[later];
            if (!line.deleted && line.kind == LineKind::Key &&
                CaseInsensitiveEqual{}(impl.LineName(line), key)) {
                section.keys.emplace(std::string(impl.LineName(line)), later);
                break;
            }
        }
    }
    ++impl.changes;
}

std::uint64_t IniDocument::ChangeCount() const {
    return impl_->changes;
}

std::string IniDocument::Serialize() const {
    const Impl& impl = *impl_;
    std::string out;
    std::size_t size = impl.text.size() + kUtf8Bom.size();
    for (const std::string& owned : impl.ownedLines) size += owned.size() + 2;
    out.reserve(size);
    if (impl.bom) out += kUtf8Bom;
    bool lineOpen = false;  // the last line written had no line break (end of the old file)
    for (const Block& block : impl.blocks) {
        if (block.erased) continue;
        for (const Line& line : block.lines) {
            if (line.deleted) continue;
            if (lineOpen) out += EndingText(impl.newline);
            out += impl.LineText(line);
            out += EndingText(line.ending);
            lineOpen = line.ending == LineEnding::None;
        }
    }
    return out;
}

IoStatus IniDocument::Save(const std::filesystem::path& path) const {
    return WriteFileAtomically(path, Serialize());
}

// --- IniFile -----------------------------------------------------------------

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    return IniDocument::Load(path_).ReadString(section, key, defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    return IniDocument::Load(path_).ReadInteger(section, key, defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return IniDocument::Load(path_).ReadBool(section, key, defaultValue);
}

std::vector<std::string> IniFile::ReadSections() const {
    return IniDocument::Load(path_).SectionNames();
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    return IniDocument::Load(path_).KeyNames(section);
}

IoStatus IniFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) const {
    if (!IniDocument::IsValidKeyName(key)) {
        return IoStatus::Failure("invalid key name \"" + std::string(key) + "\"");
    }
    return Update([&](IniDocument& document) { document.WriteString(section, key, value); });
}

IoStatus IniFile::WriteInteger(std::string_view section, std::string_view key, int value) const {
    return WriteString(section, key, std::to_string(value));
}

IoStatus IniFile::WriteBool(std::string_view section, std::string_view key, bool value) const {
    return WriteString(section, key, value ? "1" : "0");
}

IoStatus IniFile::EraseSection(std::string_view section) const {
    return Update([&](IniDocument& document) { document.EraseSection(section); });
}

IoStatus IniFile::DeleteKey(std::string_view section, std::string_view key) const {
    return Update([&](IniDocument& document) { document.DeleteKey(section, key); });
}

// --- Atomic replacement ------------------------------------------------------

IoStatus detail::WriteAllAndSync(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t count = ::write(fd, data, left);
        if (count < 0) {
            if (errno == EINTR) continue;
            return FailureFromErrno(errno);
        }
        if (count == 0) return FailureFromErrno(EIO);
        data += count;
        left -= static_cast<std::size_t>(count);
    }
    if (::fsync(fd) != 0) return FailureFromErrno(errno);
    return IoStatus::Success();
}

IoStatus detail::WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                     WriteBytesFunction writeBytes) {
    std::filesystem::path target = path;
    // Through a symbolic link, replace the file it names rather than the link.
    struct stat linkInfo {};
    if (::lstat(target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        std::error_code error;
        std::filesystem::path resolved = std::filesystem::canonical(target, error);
        if (!error) target = std::move(resolved);
    }

    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists) {
        if (S_ISDIR(info.st_mode)) return FailureFromErrno(EISDIR);
        if (!S_ISREG(info.st_mode)) return FailureFromErrno(EINVAL);
        // Renaming over a file needs only a writable folder, and root passes every
        // access check; a file nobody may write is read-only and stays as it is.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return FailureFromErrno(EACCES);
        if (::access(target.c_str(), W_OK) != 0) return FailureFromErrno(errno);
    } else if (errno != ENOENT) {
        return FailureFromErrno(errno);
    }

    static std::atomic<unsigned> counter{0};
    const std::filesystem::path directory = target.parent_path();
    const std::string prefix = "." + target.filename().string().substr(0, 100) + ".tmp-" +
                               std::to_string(::getpid()) + "-";
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = directory / (prefix + std::to_string(counter.fetch_add(1)));
        // 0666 so that the process's umask decides a new file's permissions.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return FailureFromErrno(errno);

    const auto fail = [&](IoStatus status) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return status;
    };
    if (exists) {
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
            // Only root may give the file back to its owner; otherwise it becomes ours.
            if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
            }
        }
        if (::fchmod(fd, info.st_mode & 07777) != 0) return fail(FailureFromErrno(errno));
    }
    if (IoStatus written = writeBytes(fd, bytes); !written) return fail(std::move(written));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(FailureFromErrno(errno));
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(FailureFromErrno(errno));

    // Make the rename itself durable. The new file is in place by now, so a failure
    // here is not reported as a failed write.
    const int directoryFd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
    return IoStatus::Success();
}

IoStatus WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return detail::WriteFileAtomically(path, bytes, &detail::WriteAllAndSync);
}

}  // namespace quillot
