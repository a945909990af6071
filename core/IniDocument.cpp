#include "core/IniDocument.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <unordered_map>
#include <utility>

#include "core/AtomicFile.h"
#include "core/IniReading.h"
#include "core/Text.h"

namespace quillot {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

enum class LineKind : std::uint8_t { Other, Header, Key };
enum class LineEnding : std::uint8_t { None, Lf, CrLf, Cr };

std::string_view EndingText(LineEnding ending) {
    switch (ending) {
        case LineEnding::Lf:
            return "\n";
        case LineEnding::CrLf:
            return "\r\n";
        case LineEnding::Cr:
            return "\r";
        case LineEnding::None:
            break;
    }
    return {};
}

std::string_view Trim(std::string_view text) {
    return TrimSpacesAndTabs(text);
}

char FoldAsciiCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names compare ignoring ASCII case only, as Windows profile files do; other bytes
// must match exactly. Both work on views, so that a lookup makes no string.
struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        std::size_t hash = 14695981039346656037ull;  // FNV-1a
        for (const char c : name) {
            hash ^= static_cast<unsigned char>(FoldAsciiCase(c));
            hash *= 1099511628211ull;
        }
        return hash;
    }
};

struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
        }
        return true;
    }
};

// From a section's name, by its first spelling, to its block.
using NameTable = std::unordered_map<std::string, std::size_t, FoldedHash, FoldedEqual>;

// The text up to the first CR or LF.
std::string_view CutAtLineBreak(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    return text.substr(0, end);
}

// A caller's name as the file would give it back: one line, trimmed of spaces and
// tabs, valid UTF-8. `storage` keeps a name that had to be repaired.
std::string_view NormalizeName(std::string_view name, std::string& storage) {
    const std::string_view trimmed = Trim(CutAtLineBreak(name));
    if (IsValidUtf8(trimmed)) return trimmed;
    storage = ToValidUtf8(trimmed);
    return storage;
}

// `name` is normalized.
bool IsValidNormalizedKeyName(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos && name.front() != ';' &&
           name.front() != '#' && name.front() != '[';
}

// What a read gives back of a stored value: at most kMaxIniValueLength UTF-16 units.
std::string_view LimitValue(std::string_view value) {
    return value.substr(0, Utf16PrefixLength(value, kMaxIniValueLength));
}

// Where a line's text is and what it is. A line never holds a CR or a LF: the parse
// splits the text there, and the text we write is cut at them.
// (A data file holds some two dozen lines a reminder, all of them in memory fresh
// from the system at a start, where every new page costs: the line keeps no more
// than it must.)
struct Line {
    std::size_t begin = 0;     // in the loaded text, or the index of a text of ours
    std::uint32_t length = 0;  // in the loaded text
    LineKind kind = LineKind::Other;
    LineEnding ending = LineEnding::None;
    bool ours = false;
    bool deleted = false;
};

// The name of a header line ("[name]"): the text between '[' and the last ']'.
std::string_view HeaderName(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    return Trim(trimmed.substr(1, trimmed.rfind(']') - 1));
}

// The name of a key line: the text before its first '='.
std::string_view KeyName(std::string_view text) {
    return Trim(text.substr(0, text.find('=')));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Whether a key line is of key `name` (normalized, without "="): past its leading
// blanks it starts with the name, in any case, then blanks and "=". A lookup passes
// over most of a section's lines: the byte past the name settles nearly all of them,
// so that no line's name is cut out.
bool IsLineOfKey(std::string_view text, std::string_view name) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    std::size_t end = at + name.size();
    if (end >= text.size() || (text[end] != '=' && !IsBlank(text[end]))) return false;
    if (!FoldedEqual()(text.substr(at, name.size()), name)) return false;
    while (end < text.size() && IsBlank(text[end])) ++end;
    return end < text.size() && text[end] == '=';
}

// Where the value of a key line starts: past the first '=' and the blanks after it.
std::size_t ValueBegin(std::string_view text) {
    std::size_t begin = text.find('=') + 1;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    return begin;
}

// Anything that is neither a header nor a key line is kept as it stands and
// otherwise ignored.
LineKind KindOf(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return LineKind::Other;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos && close > 0) return LineKind::Header;
    }
    if (text.find('=') == std::string_view::npos || KeyName(text).empty()) return LineKind::Other;
    return LineKind::Key;
}

}  // namespace

// A section header with the lines below it up to the next header. The lines before
// the first header form a block without a header; so does, for reading, the block of
// a repeated header, which is kept as it stands.
// A block's lines are a run of the document's loaded lines, held all in one table;
// only a block that gets a new line takes a copy of its own. A start thus fills one
// table instead of one small one for every section.
struct IniDocument::Block {
    std::size_t first = 0;  // the run in Impl::lines, while the block has no copy
    std::size_t count = 0;
    bool ownsLines = false;
    std::vector<Line> own;             // the block's lines once it has its own copy
    std::size_t lastKeyLine = 0;       // where new keys go after; 0 is the header
    std::vector<std::size_t> repeats;  // blocks of later headers of the same name
    bool isSection = false;            // the first block of a section
    bool erased = false;
};

struct IniDocument::Impl {
    std::string text;  // the decoded file, which loaded lines point into
    std::vector<std::string> ourTexts;
    std::vector<Line> lines;  // the blocks' lines, in file order; new headers at the end
    std::vector<Block> blocks{1};
    NameTable sections;  // to the section's block
    LineEnding newline = LineEnding::Lf;
    bool bom = false;        // the text is written after a UTF-8 byte order mark
    bool converted = false;  // the text was decoded from another encoding or repaired
    std::uint64_t changes = 0;

    void load(std::string bytes);

    std::string_view Text(const Line& line) const {
        if (line.ours) return ourTexts[line.begin];
        return {text.data() + line.begin, line.length};
    }
    std::string_view Name(const Line& line) const {
        if (line.kind == LineKind::Header) return HeaderName(Text(line));
        if (line.kind == LineKind::Key) return KeyName(Text(line));
        return {};
    }
    std::string_view Name(const Block& block) const { return Name(Lines(block).front()); }

    std::span<Line> Lines(Block& block) {
        if (block.ownsLines) return block.own;
        return std::span(lines).subspan(block.first, block.count);
    }
    std::span<const Line> Lines(const Block& block) const {
        if (block.ownsLines) return block.own;
        return std::span(lines).subspan(block.first, block.count);
    }
    // The block's lines, copied out of the shared table when they are still there.
    std::vector<Line>& OwnLines(Block& block) {
        if (!block.ownsLines) {
            const std::span<const Line> shared = Lines(block);
            block.own.assign(shared.begin(), shared.end());
            block.ownsLines = true;
        }
        return block.own;
    }

    void Classify(Line& line) const { line.kind = KindOf(Text(line)); }

    // Text of ours that the next read could take for code page 936 gets the UTF-8
    // byte order mark, which settles it.
    void SetOurText(Line& line, std::string content) {
        if (!bom && detail::MayReadAsCodePage936(content)) bom = true;
        if (line.ours) {
            ourTexts[line.begin] = std::move(content);
        } else {
            line.ours = true;
            line.begin = ourTexts.size();
            ourTexts.push_back(std::move(content));
        }
        Classify(line);
    }

    // A block of a header and the lines below it, `count` lines of `lines` from
    // `first`: a section's, or a repeated header's, kept as it stands.
    Block& OpenBlock(std::size_t first, std::size_t count) {
        const std::size_t index = blocks.size();
        Block& block = blocks.emplace_back();
        block.first = first;
        block.count = count;
        const auto [section, added] = sections.try_emplace(std::string(Name(block)), index);
        if (!added) {
            blocks[section->second].repeats.push_back(index);
            return block;
        }
        block.isSection = true;
        for (std::size_t line = 0; line < count; ++line) {
            if (lines[first + line].kind == LineKind::Key) block.lastKeyLine = line;
        }
        return block;
    }

    // The index in a section's block of the first live line of key `name`
    // (normalized). A section holds a few dozen lines: a pass over them is as quick
    // as a table of its own.
    std::optional<std::size_t> FindKeyLine(const Block& block, std::string_view name) const {
        // No key line's name holds "=".
        if (name.find('=') != std::string_view::npos) return std::nullopt;
        const std::span<const Line> blockLines = Lines(block);
        for (std::size_t index = 1; index <= block.lastKeyLine; ++index) {
            const Line& line = blockLines[index];
            if (line.kind == LineKind::Key && !line.deleted && IsLineOfKey(Text(line), name)) {
                return index;
            }
        }
        return std::nullopt;
    }

    Block* FindSection(std::string_view name) {
        std::string storage;
        const auto found = sections.find(NormalizeName(name, storage));
        return found == sections.end() ? nullptr : &blocks[found->second];
    }
    const Block* FindSection(std::string_view name) const {
        return const_cast<Impl*>(this)->FindSection(name);
    }

    Block& FindOrAddSection(std::string_view name) {
        if (Block* block = FindSection(name)) return *block;
        std::string storage;
        Line header;
        header.ending = newline;
        std::string content = "[";
        content.append(NormalizeName(name, storage)).append("]");
        SetOurText(header, std::move(content));
        lines.push_back(header);
        return OpenBlock(lines.size() - 1, 1);
    }
};

void IniDocument::Impl::load(std::string bytes) {
    detail::DecodedText decoded = detail::DecodeFileText(std::move(bytes));
    text = std::move(decoded.text);
    bom = decoded.byteOrderMark;
    converted = decoded.converted;
    // Room for every line at once: there are no more lines than line ends and one.
    // Room not filled costs nothing, so a CRLF file may count its lines twice.
    const std::string_view content = std::string_view(text).substr(decoded.start);
    lines.reserve(static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n') +
                                           std::count(content.begin(), content.end(), '\r')) +
                  1);
    std::vector<std::size_t> headers;  // where in `lines`
    bool newlineKnown = false;
    std::size_t start = decoded.start;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        Line& line = lines.emplace_back();
        line.begin = start;
        line.length = static_cast<std::uint32_t>(end - start);
        if (end < text.size()) {
            if (text[end] == '\n') {
                line.ending = LineEnding::Lf;
            } else if (end + 1 < text.size() && text[end + 1] == '\n') {
                line.ending = LineEnding::CrLf;
            } else {
                line.ending = LineEnding::Cr;
            }
            if (!newlineKnown) {
                newline = line.ending;
                newlineKnown = true;
            }
        }
        Classify(line);
        if (line.kind == LineKind::Header) headers.push_back(lines.size() - 1);
        start = end + EndingText(line.ending).size();
    }
    blocks.front().count = headers.empty() ? lines.size() : headers.front();
    blocks.reserve(headers.size() + 1);
    sections.reserve(headers.size());
    for (std::size_t k = 0; k < headers.size(); ++k) {
        const std::size_t next = k + 1 < headers.size() ? headers[k + 1] : lines.size();
        OpenBlock(headers[k], next - headers[k]);
    }
}

IniDocument::IniDocument() : impl_(std::make_unique<Impl>()) {}
IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;
IniDocument::IniDocument(const IniDocument& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
IniDocument& IniDocument::operator=(const IniDocument& other) {
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

IniDocument IniDocument::parse(std::string_view bytes) {
    IniDocument document;
    document.impl_->load(std::string(bytes));
    return document;
}

IoStatus IniDocument::tryLoad(const std::filesystem::path& path, IniDocument& document) {
    std::string bytes;
    int error = 0;
    document = IniDocument();
    switch (detail::ReadWholeFile(path, bytes, error)) {
        case detail::ReadResult::Read:
            document.impl_->load(std::move(bytes));
            return IoStatus::success();
        case detail::ReadResult::Missing:
            return IoStatus::success();
        case detail::ReadResult::Failed:
            break;
    }
    return IoStatus::failure(std::strerror(error));
}

IniDocument IniDocument::load(const std::filesystem::path& path) {
    IniDocument document;
    (void)tryLoad(path, document);  // an unreadable file reads as empty
    return document;
}

bool IniDocument::isValidKeyName(std::string_view key) {
    std::string storage;
    return IsValidNormalizedKeyName(NormalizeName(key, storage));
}

// --- Reading ---------------------------------------------------------------------

std::optional<std::string_view> IniDocument::SectionReader::find(std::string_view key) const {
    if (block_ == nullptr) return std::nullopt;
    std::string storage;
    const std::optional<std::size_t> index =
        impl_->FindKeyLine(*block_, NormalizeName(key, storage));
    if (!index) return std::nullopt;
    const std::string_view text = impl_->Text(impl_->Lines(*block_)[*index]);
    return LimitValue(Trim(text.substr(ValueBegin(text))));
}

std::string IniDocument::SectionReader::readString(std::string_view key,
                                                   std::string_view defaultValue) const {
    return std::string(LimitValue(find(key).value_or(defaultValue)));
}

int IniDocument::SectionReader::readInteger(std::string_view key, int defaultValue) const {
    const std::optional<std::string_view> value = find(key);
    if (!value) return defaultValue;
    return ParseDecimal<int>(Trim(*value)).value_or(defaultValue);
}

bool IniDocument::SectionReader::readBool(std::string_view key, bool defaultValue) const {
    return readInteger(key, defaultValue ? 1 : 0) != 0;
}

IniDocument::SectionReader IniDocument::reader(std::string_view section) const {
    return SectionReader(impl_.get(), impl_->FindSection(section));
}

std::optional<std::string> IniDocument::find(std::string_view section, std::string_view key) const {
    const std::optional<std::string_view> value = reader(section).find(key);
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::string IniDocument::readString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    return reader(section).readString(key, defaultValue);
}

int IniDocument::readInteger(std::string_view section, std::string_view key,
                             int defaultValue) const {
    return reader(section).readInteger(key, defaultValue);
}

bool IniDocument::readBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
    return reader(section).readBool(key, defaultValue);
}

std::size_t IniDocument::sectionCount() const {
    return impl_->sections.size();
}

void IniDocument::forEachSection(
    const std::function<void(std::string_view name, const SectionReader& section)>& visit) const {
    for (const Block& block : impl_->blocks) {
        if (block.isSection && !block.erased) {
            visit(impl_->Name(block), SectionReader(impl_.get(), &block));
        }
    }
}

std::vector<std::string> IniDocument::sectionNames() const {
    std::vector<std::string> names;
    names.reserve(impl_->sections.size());
    forEachSection([&](std::string_view name, const SectionReader&) { names.emplace_back(name); });
    return names;
}

std::vector<std::string> IniDocument::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    const Block* block = impl_->FindSection(section);
    if (block == nullptr) return names;
    const std::span<const Line> blockLines = impl_->Lines(*block);
    for (std::size_t index = 0; index < blockLines.size(); ++index) {
        const Line& line = blockLines[index];
        if (line.deleted || line.kind != LineKind::Key) continue;
        // Only the first line of a repeated key counts.
        const std::string_view name = impl_->Name(line);
        if (impl_->FindKeyLine(*block, name) == index) names.emplace_back(name);
    }
    return names;
}

bool IniDocument::hasSection(std::string_view section) const {
    return impl_->FindSection(section) != nullptr;
}

// --- Writing ---------------------------------------------------------------------

void IniDocument::writeString(std::string_view sectionName, std::string_view keyName,
                              std::string_view value) {
    std::string storage;
    const std::string_view key = NormalizeName(keyName, storage);
    if (!IsValidNormalizedKeyName(key)) return;
    const std::string text = ToValidUtf8(CutAtLineBreak(value));
    Impl& impl = *impl_;
    Block& block = impl.FindOrAddSection(sectionName);
    if (const std::optional<std::size_t> index = impl.FindKeyLine(block, key)) {
        // Keep everything up to the old value (the key's spelling, blanks around "=").
        Line& line = impl.Lines(block)[*index];
        const std::string_view old = impl.Text(line);
        impl.SetOurText(line, std::string(old.substr(0, ValueBegin(old))) + text);
    } else {
        // Right after the section's last key line, so that blank lines and comments
        // that close the section stay below its keys.
        Line line;
        line.ending = impl.newline;
        impl.SetOurText(line, std::string(key) + "=" + text);
        const std::size_t at = block.lastKeyLine + 1;
        std::vector<Line>& own = impl.OwnLines(block);
        own.insert(own.begin() + static_cast<std::ptrdiff_t>(at), line);
        block.lastKeyLine = at;
    }
    ++impl.changes;
}

void IniDocument::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniDocument::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniDocument::eraseSection(std::string_view sectionName) {
    Impl& impl = *impl_;
    std::string storage;
    const auto found = impl.sections.find(NormalizeName(sectionName, storage));
    if (found == impl.sections.end()) return;
    // Blocks are only marked; Serialize skips them. This keeps erasing many sections
    // of one document linear.
    Block& block = impl.blocks[found->second];
    block.erased = true;
    for (const std::size_t repeated : block.repeats) impl.blocks[repeated].erased = true;
    impl.sections.erase(found);
    ++impl.changes;
}

void IniDocument::deleteKey(std::string_view sectionName, std::string_view keyName) {
    Impl& impl = *impl_;
    Block* block = impl.FindSection(sectionName);
    if (block == nullptr) return;
    std::string storage;
    const std::optional<std::size_t> index =
        impl.FindKeyLine(*block, NormalizeName(keyName, storage));
    if (!index) return;
    // A later line of the same name now is the key.
    impl.Lines(*block)[*index].deleted = true;
    ++impl.changes;
}

std::uint64_t IniDocument::changeCount() const {
    return impl_->changes;
}

std::string IniDocument::serialize() const {
    const Impl& impl = *impl_;
    std::string out;
    out.reserve(impl.text.size() + kUtf8Bom.size());
    if (impl.bom) out += kUtf8Bom;
    bool lineOpen = false;  // the last line written had no line break (end of the old file)
    for (const Block& block : impl.blocks) {
        if (block.erased) continue;
        for (const Line& line : impl.Lines(block)) {
            if (line.deleted) continue;
            if (lineOpen) out += EndingText(impl.newline);
            out += impl.Text(line);
            out += EndingText(line.ending);
            lineOpen = line.ending == LineEnding::None;
        }
    }
    return out;
}

bool IniDocument::convertedOnLoad() const {
    return impl_->converted;
}

IoStatus IniDocument::save(const std::filesystem::path& path) const {
    // Once written the file is UTF-8, so only its first rewrite comes here.
    if (impl_->converted) {
        if (IoStatus kept = KeepOriginalOnce(path); !kept) return kept;
    }
    return WriteFileAtomically(path, serialize());
}

}  // namespace quillot
