#include "core/IniDocument.h"

#include <algorithm>
#include <cstring>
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
// splits the text there, and the text we write is cut at them. Only the lines of an
// edited block are kept as records.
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

// "[", then a "]" somewhere after it, blanks around them allowed.
bool IsHeaderLine(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() != '[') return false;
    const std::size_t close = trimmed.rfind(']');
    return close != std::string_view::npos && close > 0;
}

// Anything that is neither a header nor a key line is kept as it stands and
// otherwise ignored.
LineKind KindOf(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return LineKind::Other;
    if (IsHeaderLine(trimmed)) return LineKind::Header;
    if (text.find('=') == std::string_view::npos || KeyName(text).empty()) return LineKind::Other;
    return LineKind::Key;
}

// The index of the first of `lines` that is a line of key `name` (normalized).
// `keyText` gives a line's text when it is a live key line, and an empty text, which
// is no key's, otherwise. A section holds a few dozen lines: a pass over them is as
// quick as a table of its own.
template <typename Lines, typename KeyText>
std::optional<std::size_t> FirstLineOfKey(const Lines& lines, std::string_view name,
                                          KeyText keyText) {
    // No key line's name holds "=".
    if (name.find('=') != std::string_view::npos) return std::nullopt;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (IsLineOfKey(keyText(lines[index]), name)) return index;
    }
    return std::nullopt;
}

std::string_view AsIs(std::string_view text) {
    return text;
}

}  // namespace

// A section header with the lines below it up to the next header. The lines before
// the first header form a block without a header; so does, for reading, the block of
// a repeated header, which is kept as it stands.
// Until it is edited, a block is only where its lines lie in the loaded text, and a
// read walks them there: a start thus makes no record of each line of the file. The
// first edit splits the block's lines out into records of its own.
struct IniDocument::Block {
    std::size_t begin = 0;  // the block's loaded text, line ends included
    std::size_t end = 0;
    bool ownsLines = false;
    std::vector<Line> own;             // the block's lines once it is edited
    std::size_t lastKeyLine = 0;       // in `own`: where new keys go after; 0 is the header
    std::vector<std::size_t> repeats;  // blocks of later headers of the same name
    bool isSection = false;            // the first block of a section
    bool erased = false;
};

struct IniDocument::Impl {
    std::string text;  // the decoded file, which loaded lines point into
    std::vector<std::string> ourTexts;
    std::vector<Block> blocks{1};  // in file order; new sections at the end
    NameTable sections;            // to the section's block
    LineEnding newline = LineEnding::Lf;
    bool bom = false;        // the text is written after a UTF-8 byte order mark
    bool converted = false;  // the text was decoded from another encoding or repaired
    std::uint64_t changes = 0;

    void load(std::string bytes);

    std::string_view Text(const Line& line) const {
        if (line.ours) return ourTexts[line.begin];
        return {text.data() + line.begin, line.length};
    }

    // The loaded line that starts at `start`, not yet classified.
    Line LineAt(std::size_t start) const {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        Line line;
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
        }
        return line;
    }
    // Where the loaded line after `line` starts.
    static std::size_t After(const Line& line) {
        return line.begin + line.length + EndingText(line.ending).size();
    }
    template <typename Visit>
    void ForEachLoadedLine(const Block& block, Visit visit) const {
        for (std::size_t start = block.begin; start < block.end;) {
            const Line line = LineAt(start);
            visit(line);
            start = After(line);
        }
    }

    // Of a block with a header.
    std::string_view Name(const Block& block) const {
        return HeaderName(Text(block.ownsLines ? block.own.front() : LineAt(block.begin)));
    }

    // The block's lines, split out of the loaded text on its first edit.
    std::vector<Line>& OwnLines(Block& block) {
        if (!block.ownsLines) {
            ForEachLoadedLine(block, [&](Line line) {
                Classify(line);
                if (line.kind == LineKind::Key) block.lastKeyLine = block.own.size();
                block.own.push_back(line);
            });
            block.ownsLines = true;
        }
        return block.own;
    }

    // The texts of a block's live key lines, in file order, into `keyLines`.
    void KeyLines(const Block& block, std::vector<std::string_view>& keyLines) const {
        keyLines.clear();
        if (block.ownsLines) {
            for (const Line& line : block.own) {
                if (line.kind == LineKind::Key && !line.deleted) keyLines.push_back(Text(line));
            }
            return;
        }
        ForEachLoadedLine(block, [&](const Line& line) {
            const std::string_view lineText = Text(line);
            if (KindOf(lineText) == LineKind::Key) keyLines.push_back(lineText);
        });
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

    // A block of a header and the lines below it: a section's, or a repeated
    // header's, kept as it stands.
    Block& AddBlock(Block added) {
        const std::size_t index = blocks.size();
        Block& block = blocks.emplace_back(std::move(added));
        const auto [section, isNew] = sections.try_emplace(std::string(Name(block)), index);
        if (isNew) {
            block.isSection = true;
        } else {
            blocks[section->second].repeats.push_back(index);
        }
        return block;
    }

    // The index in a section's own lines of the first live line of key `name`
    // (normalized).
    std::optional<std::size_t> FindKeyLine(Block& block, std::string_view name) {
        return FirstLineOfKey(OwnLines(block), name, [&](const Line& line) {
            return line.kind == LineKind::Key && !line.deleted ? Text(line) : std::string_view();
        });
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
        Block block;
        block.ownsLines = true;
        block.own.push_back(header);
        return AddBlock(std::move(block));
    }
};

void IniDocument::Impl::load(std::string bytes) {
    detail::DecodedText decoded = detail::DecodeFileText(std::move(bytes));
    text = std::move(decoded.text);
    bom = decoded.byteOrderMark;
    converted = decoded.converted;
    std::vector<std::size_t> headers;  // where their lines start in `text`
    bool newlineKnown = false;
    for (std::size_t start = decoded.start; start < text.size();) {
        const Line line = LineAt(start);
        if (!newlineKnown && line.ending != LineEnding::None) {
            newline = line.ending;
            newlineKnown = true;
        }
        if (IsHeaderLine(Text(line))) headers.push_back(start);
        start = After(line);
    }
    blocks.front().begin = decoded.start;
    blocks.front().end = headers.empty() ? text.size() : headers.front();
    blocks.reserve(headers.size() + 1);
    sections.reserve(headers.size());
    for (std::size_t k = 0; k < headers.size(); ++k) {
        Block block;
        block.begin = headers[k];
        block.end = k + 1 < headers.size() ? headers[k + 1] : text.size();
        AddBlock(std::move(block));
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
    return IoStatus::failure(std::strerror(error), error);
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
    std::string storage;
    const std::optional<std::size_t> index =
        FirstLineOfKey(keyLines_, NormalizeName(key, storage), AsIs);
    if (!index) return std::nullopt;
    const std::string_view text = keyLines_[*index];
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
    SectionReader reader;
    if (const Block* block = impl_->FindSection(section)) impl_->KeyLines(*block, reader.keyLines_);
    return reader;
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
    SectionReader reader;  // one list of key lines, refilled for every section
    for (const Block& block : impl_->blocks) {
        if (block.isSection && !block.erased) {
            impl_->KeyLines(block, reader.keyLines_);
            visit(impl_->Name(block), reader);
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
    const std::vector<std::string_view> keyLines = reader(section).keyLines_;
    for (std::size_t index = 0; index < keyLines.size(); ++index) {
        // Only the first line of a repeated key counts.
        const std::string_view name = KeyName(keyLines[index]);
        if (FirstLineOfKey(keyLines, name, AsIs) == index) names.emplace_back(name);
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
        Line& line = block.own[*index];
        const std::string_view old = impl.Text(line);
        impl.SetOurText(line, std::string(old.substr(0, ValueBegin(old))) + text);
    } else {
        // Right after the section's last key line, so that blank lines and comments
        // that close the section stay below its keys.
        Line line;
        line.ending = impl.newline;
        impl.SetOurText(line, std::string(key) + "=" + text);
        const std::size_t at = block.lastKeyLine + 1;
        block.own.insert(block.own.begin() + static_cast<std::ptrdiff_t>(at), line);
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
    block->own[*index].deleted = true;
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
        if (!block.ownsLines) {
            // Unedited: its loaded text as it stands, line ends and all.
            if (block.begin == block.end) continue;
            if (lineOpen) out += EndingText(impl.newline);
            out.append(impl.text, block.begin, block.end - block.begin);
            const char last = impl.text[block.end - 1];
            lineOpen = last != '\n' && last != '\r';
            continue;
        }
        for (const Line& line : block.own) {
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
        if (IoStatus kept = KeepOriginalCopy(path); !kept) return kept;
    }
    return WriteFileAtomically(path, serialize());
}

}  // namespace quillot
