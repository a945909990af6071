#include "core/IniDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <utility>

#include "core/AtomicFile.h"
#include "core/IniNameIndex.h"
#include "core/IniReading.h"
#include "core/LargeMemory.h"
#include "core/Text.h"

namespace quillot {

using detail::kNone;
using detail::NameHash;
using detail::NameKey;
using detail::NamesEqual;
using detail::NameTable;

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

std::optional<int> ParseDecimalInteger(std::string_view text) {
    return ParseDecimal<int>(Trim(text));
}

// What a read gives back of a stored value: at most kMaxIniValueLength UTF-16 units.
std::string_view LimitValue(std::string_view value) {
    return value.substr(0, Utf16PrefixLength(value, kMaxIniValueLength));
}

// --- Lines and blocks ------------------------------------------------------------

// Sixteen bytes a line: a data file of 100,000 reminders has 2.3 million lines, and
// at start-up every byte of this table is memory fresh from the system. Where the
// name and the value lie inside the line is found again from its text when a lookup
// needs it (the hash settles nearly every comparison first).
struct Line {
    // Into the loaded text, or the index of a text written by us.
    std::uint64_t offset : 58 = 0;
    std::uint64_t kindBits : 2 = 0;
    std::uint64_t endingBits : 2 = 0;
    std::uint64_t owned : 1 = 0;
    std::uint64_t deleted : 1 = 0;
    std::uint32_t hash = 0;  // of the name, for headers and keys
    // Of a loaded line; kLongLine when the line ends too far to say here.
    std::uint32_t length = 0;

    LineKind kind() const { return static_cast<LineKind>(kindBits); }
    void setKind(LineKind kind) { kindBits = static_cast<std::uint8_t>(kind); }
    LineEnding ending() const { return static_cast<LineEnding>(endingBits); }
    void setEnding(LineEnding ending) { endingBits = static_cast<std::uint8_t>(ending); }
};
static_assert(sizeof(Line) == 16);

constexpr std::uint32_t kLongLine = std::numeric_limits<std::uint32_t>::max();

// The name of a header line ("[name]"): the text between '[' and the last ']'.
std::string_view HeaderName(std::string_view content) {
    const std::string_view trimmed = Trim(content);
    const std::size_t close = trimmed.rfind(']');
    return Trim(detail::CutAtLineBreak(trimmed.substr(1, close - 1)));
}

// The name of a key line whose first '=' is at `equals`: the text before it. Names are
// cut at a stray '\r' inside the line the same way as the names callers pass, so that
// every listed name can be found.
std::string_view KeyName(std::string_view content, std::size_t equals) {
    return Trim(detail::CutAtLineBreak(content.substr(0, equals)));
}

std::string_view KeyName(std::string_view content) {
    return KeyName(content, content.find('='));
}

// Where the value of a key line starts: past the first '=' and the blanks after it.
std::size_t ValueBegin(std::string_view content, std::size_t equals) {
    std::size_t begin = equals + 1;
    while (begin < content.size() && detail::IsSpaceOrTab(content[begin])) ++begin;
    return begin;
}

std::size_t ValueBegin(std::string_view content) {
    return ValueBegin(content, content.find('='));
}

// Works out what a line is. Anything that is neither a header nor a key line is kept
// as it stands and otherwise ignored.
void Classify(Line& line, std::string_view content) {
    line.setKind(LineKind::Other);
    line.hash = 0;
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            line.setKind(LineKind::Header);
            line.hash = NameHash(HeaderName(content));
            return;
        }
    }
    const void* equals = std::memchr(content.data(), '=', content.size());
    if (equals == nullptr) return;
    const std::string_view name = KeyName(
        content, static_cast<std::size_t>(static_cast<const char*>(equals) - content.data()));
    if (name.empty()) return;
    line.setKind(LineKind::Key);
    line.hash = NameHash(name);
}

// A section header with the lines below it up to the next header. The lines before
// the first header form a block without a header.
// Its lines are a run of the document's array of loaded lines until a line is
// inserted into it; then it takes a copy of its own.
// (Members are ordered so that the flags share one word: one block a reminder.)
struct Block {
    std::size_t first = 0;  // in Impl::lines
    std::size_t count = 0;
    LargeVector<Line> own;
    std::size_t section = kNone;  // set on the first block of a section; repeats are opaque
    std::size_t lastKeyLine = 0;  // where new keys go after; 0 is the header
    bool detached = false;        // the lines are in `own`
    bool erased = false;
};

// Up to this many key lines a section is searched line by line: its lines lie
// together in memory and their hashes are compared first, which is faster than a
// table of its own. A larger section gets a table.
constexpr std::size_t kKeysSearchedInLine = 32;

struct Section {
    std::size_t block = kNone;
    std::vector<std::size_t> repeatedBlocks;  // later headers of the same name
    std::size_t keyLines = 0;                 // key lines ever in `block`
    NameTable keys;                           // first key line of each name, in `block`
    std::uint32_t hash = 0;                   // of its name, whose first spelling is its header's
    bool indexed = false;                     // whether `keys` is used
    bool hasRepeatedKeys = false;             // known when indexed
};

}  // namespace

struct IniDocument::Impl {
    LargeString text;  // the decoded file; lines not written by us point into it
    std::vector<std::string> ownedLines;
    // All loaded lines in file order: one allocation for a file of any size.
    LargeVector<Line> lines;
    LargeVector<Block> blocks{1};
    LargeVector<Section> sections;
    NameTable sectionIndex;
    LineEnding newline = LineEnding::Lf;
    bool bom = false;        // the text is written after a UTF-8 byte order mark
    bool converted = false;  // `text` was decoded from another encoding or repaired
    std::uint64_t changes = 0;

    std::string_view LineText(const Line& line) const {
        if (line.owned) return ownedLines[line.offset];
        const std::string_view all = text;
        if (line.length != kLongLine) return all.substr(line.offset, line.length);
        const std::size_t end = all.find_first_of("\r\n", line.offset);
        return all.substr(line.offset, end == std::string_view::npos ? end : end - line.offset);
    }
    std::string_view LineName(const Line& line) const {
        switch (line.kind()) {
            case LineKind::Header:
                return HeaderName(LineText(line));
            case LineKind::Key:
                return KeyName(LineText(line));
            case LineKind::Other:
                break;
        }
        return {};
    }
    std::string_view LineValue(const Line& line) const {
        const std::string_view content = LineText(line);
        return Trim(content.substr(ValueBegin(content)));
    }

    void SetOwnedText(Line& line, std::string content) {
        // Text of ours that the next read could take for code page 936 gets the UTF-8
        // byte order mark, which settles it.
        if (!bom && detail::MayReadAsCodePage936(content)) bom = true;
        if (line.owned) {
            ownedLines[line.offset] = std::move(content);
        } else {
            line.owned = 1;
            line.offset = ownedLines.size();
            ownedLines.push_back(std::move(content));
        }
        Classify(line, LineText(line));
    }

    void Load(LargeString bytes);

    std::span<Line> LinesOf(Block& block) {
        if (block.detached) return block.own;
        return std::span<Line>(lines).subspan(block.first, block.count);
    }
    std::span<const Line> LinesOf(const Block& block) const {
        if (block.detached) return block.own;
        return std::span<const Line>(lines).subspan(block.first, block.count);
    }
    // Gives the block a copy of its lines, so that lines can be inserted.
    LargeVector<Line>& Detach(Block& block) {
        if (!block.detached) {
            const std::span<const Line> run = LinesOf(block);
            block.own.assign(run.begin(), run.end());
            block.detached = true;
        }
        return block.own;
    }
    std::string_view SectionName(const Section& section) const {
        return LineName(LinesOf(blocks[section.block]).front());
    }

    // Files the key line at `index` of the section's first block under its name,
    // unless an earlier line of the same name is there already.
    void IndexKey(Section& section, std::span<const Line> lines, std::size_t index) {
        const Line& line = lines[index];
        const std::string_view name = LineName(line);
        const auto matches = [&](std::uint32_t other) {
            return NamesEqual(LineName(lines[other]), name);
        };
        if (section.keys.InsertIfAbsent(line.hash, static_cast<std::uint32_t>(index), matches) !=
            NameTable::kAbsent) {
            section.hasRepeatedKeys = true;
        }
    }

    void BuildKeyTable(Section& section) {
        const std::span<const Line> lines = LinesOf(blocks[section.block]);
        section.keys = {};
        section.keys.Reserve(section.keyLines);
        section.hasRepeatedKeys = false;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            if (lines[index].kind() == LineKind::Key && !lines[index].deleted) {
                IndexKey(section, lines, index);
            }
        }
        section.indexed = true;
    }

    // Called once all lines of a block are read.
    void FinishBlock(std::size_t blockIndex) {
        Block& block = blocks[blockIndex];
        if (block.section == kNone) return;
        Section& section = sections[block.section];
        const std::span<const Line> lines = LinesOf(block);
        for (std::size_t index = 0; index < lines.size(); ++index) {
            if (lines[index].kind() != LineKind::Key) continue;
            ++section.keyLines;
            block.lastKeyLine = index;
        }
        if (section.keyLines > kKeysSearchedInLine) BuildKeyTable(section);
    }

    // Starts the block of a header line, which the caller has added as its first line
    // (`block.count` 1 or `block.own` of one).
    std::size_t OpenBlock(Block block) {
        const std::size_t blockIndex = blocks.size();
        const Line& header = LinesOf(block).front();
        const std::string_view name = LineName(header);
        const auto newIndex = static_cast<std::uint32_t>(sections.size());
        const std::uint32_t found = sectionIndex.InsertIfAbsent(
            header.hash, newIndex,
            [&](std::uint32_t index) { return NamesEqual(SectionName(sections[index]), name); });
        if (found != NameTable::kAbsent) {
            sections[found].repeatedBlocks.push_back(blockIndex);
        } else {
            block.section = newIndex;
            Section& section = sections.emplace_back();
            section.hash = header.hash;
            section.block = blockIndex;
        }
        blocks.push_back(std::move(block));
        return blockIndex;
    }

    std::uint32_t FindSectionIndex(std::string_view name, std::uint32_t hash) const {
        return sectionIndex.Find(hash, [&](std::uint32_t index) {
            return NamesEqual(SectionName(sections[index]), name);
        });
    }

    Section* FindSection(const NameKey& name) {
        const std::uint32_t index = FindSectionIndex(name.text, name.hash);
        return index == NameTable::kAbsent ? nullptr : &sections[index];
    }
    const Section* FindSection(const NameKey& name) const {
        const std::uint32_t index = FindSectionIndex(name.text, name.hash);
        return index == NameTable::kAbsent ? nullptr : &sections[index];
    }

    // The index in the section's first block of the first line of key `name`
    // (normalized), or kNone.
    std::size_t FindKeyLine(const Section& section, std::string_view name,
                            std::uint32_t hash) const {
        const Block& block = blocks[section.block];
        const std::span<const Line> lines = LinesOf(block);
        if (section.indexed) {
            const std::uint32_t index = section.keys.Find(hash, [&](std::uint32_t other) {
                return NamesEqual(LineName(lines[other]), name);
            });
            return index == NameTable::kAbsent ? kNone : index;
        }
        const std::size_t end = std::min(block.lastKeyLine + 1, lines.size());
        for (std::size_t index = 1; index < end; ++index) {
            const Line& line = lines[index];
            if (line.hash == hash && line.kind() == LineKind::Key && !line.deleted &&
                NamesEqual(LineName(line), name)) {
                return index;
            }
        }
        return kNone;
    }

    const Line* FindKey(std::string_view sectionName, std::string_view keyName) const {
        const Section* section = FindSection(NameKey(sectionName));
        if (section == nullptr) return nullptr;
        const NameKey key(keyName);
        const std::size_t index = FindKeyLine(*section, key.text, key.hash);
        return index == kNone ? nullptr : &LinesOf(blocks[section->block])[index];
    }

    Section& FindOrAddSection(const NameKey& key) {
        if (Section* section = FindSection(key)) return *section;
        const std::string_view name = key.text;
        Line header;
        header.setEnding(newline);
        std::string content;
        content.reserve(name.size() + 2);
        content.append("[").append(name).append("]");
        SetOwnedText(header, std::move(content));
        Block block;
        block.detached = true;
        block.own.push_back(header);
        OpenBlock(std::move(block));
        return sections.back();
    }
};

void IniDocument::Impl::Load(LargeString bytes) {
    detail::DecodedText decoded = detail::DecodeFileText(std::move(bytes));
    text = std::move(decoded.text);
    bom = decoded.byteOrderMark;
    converted = decoded.converted;
    std::size_t start = decoded.start;

    const std::string_view all = text;
    bool newlineKnown = false;
    std::size_t current = 0;  // the block being read
    // Where the next LF and the next CR are, or the end of the text: each is searched
    // again only once the lines have passed it, so a file of one kind of line end
    // costs one search for the other.
    const auto find = [&](char c, std::size_t from) {
        const void* found = std::memchr(all.data() + from, c, all.size() - from);
        return found == nullptr
                   ? all.size()
                   : static_cast<std::size_t>(static_cast<const char*>(found) - all.data());
    };
    std::size_t nextLf = find('\n', start);
    std::size_t nextCr = find('\r', start);
    // Room for every line and section at once, so that no table is copied as it
    // grows: a section header is a '[' at the start of a line.
    const char lineEnd = nextLf < all.size() ? '\n' : '\r';
    // (A plain loop over the bytes, which the compiler turns into vector code: a search
    // call for each line costs more than the line.)
    std::size_t lineCount = 1;
    std::size_t headerCount = 1;
    const std::string_view content = all.substr(start);
    for (std::size_t at = 0; at + 1 < content.size(); ++at) {
        const bool ends = content[at] == lineEnd;
        lineCount += ends;
        headerCount += ends & (content[at + 1] == '[');
    }
    if (!content.empty() && content.back() == lineEnd) ++lineCount;
    lines.reserve(lineCount);
    blocks.reserve(headerCount + 1);
    sections.reserve(headerCount);
    sectionIndex.Reserve(headerCount);
    while (start < all.size()) {
        Line line;
        line.offset = start;
        if (nextLf < start) nextLf = find('\n', start);
        if (nextCr < start) nextCr = find('\r', start);
        const std::size_t end = std::min(nextLf, nextCr);
        std::size_t next = end;
        if (end < all.size()) {
            if (all[end] == '\n') {
                line.setEnding(LineEnding::Lf);
                next = end + 1;
            } else if (end + 1 < all.size() && all[end + 1] == '\n') {
                line.setEnding(LineEnding::CrLf);
                next = end + 2;
            } else {
                line.setEnding(LineEnding::Cr);
                next = end + 1;
            }
            if (!newlineKnown) {
                newline = line.ending();
                newlineKnown = true;
            }
        }
        line.length = static_cast<std::uint32_t>(std::min<std::size_t>(end - start, kLongLine));
        Classify(line, all.substr(start, end - start));
        lines.push_back(line);
        if (line.kind() == LineKind::Header) {
            FinishBlock(current);
            Block block;
            block.first = lines.size() - 1;
            block.count = 1;
            current = OpenBlock(std::move(block));
        } else {
            ++blocks[current].count;
        }
        start = next;
    }
    FinishBlock(current);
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

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument document;
    document.impl_->Load(LargeString(bytes));
    return document;
}

IoStatus IniDocument::TryLoad(const std::filesystem::path& path, IniDocument& document) {
    LargeString bytes;
    int error = 0;
    switch (detail::ReadWholeFile(path, bytes, error)) {
        case detail::ReadResult::Read:
            document = IniDocument();
            document.impl_->Load(std::move(bytes));
            return IoStatus::Success();
        case detail::ReadResult::Missing:
            document = IniDocument();
            return IoStatus::Success();
        case detail::ReadResult::Failed:
            break;
    }
    document = IniDocument();
    return IoStatus::Failure(std::strerror(error));
}

IniDocument IniDocument::Load(const std::filesystem::path& path) {
    IniDocument document;
    (void)TryLoad(path, document);  // an unreadable file reads as empty
    return document;
}

namespace {

// `name` is normalized.
bool IsValidNormalizedKeyName(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos && name.front() != ';' &&
           name.front() != '#' && name.front() != '[';
}

}  // namespace

bool IniDocument::IsValidKeyName(std::string_view key) {
    return IsValidNormalizedKeyName(NameKey(key).text);
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
    const Line* line = impl_->FindKey(section, key);
    if (line == nullptr) return std::nullopt;
    return std::string(LimitValue(impl_->LineValue(*line)));
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const Line* line = impl_->FindKey(section, key);
    return std::string(LimitValue(line != nullptr ? impl_->LineValue(*line) : defaultValue));
}

int IniDocument::ReadInteger(std::string_view section, std::string_view key,
                             int defaultValue) const {
    const Line* line = impl_->FindKey(section, key);
    if (line == nullptr) return defaultValue;
    return ParseDecimalInteger(LimitValue(impl_->LineValue(*line))).value_or(defaultValue);
}

bool IniDocument::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

IniDocument::SectionReader::SectionReader(const IniDocument& document, std::string_view section)
    : impl_(document.impl_.get()), section_(impl_->FindSection(NameKey(section))) {}

IniDocument::SectionReader IniDocument::Reader(std::string_view section) const {
    return SectionReader(*this, section);
}

const void* IniDocument::SectionReader::FindLine(std::string_view key) const {
    if (section_ == nullptr) return nullptr;
    const auto& section = *static_cast<const Section*>(section_);
    const NameKey name(key);
    const std::size_t index = impl_->FindKeyLine(section, name.text, name.hash);
    return index == kNone ? nullptr : &impl_->LinesOf(impl_->blocks[section.block])[index];
}

std::string IniDocument::SectionReader::ReadString(std::string_view key,
                                                   std::string_view defaultValue) const {
    const auto* line = static_cast<const Line*>(FindLine(key));
    return std::string(LimitValue(line != nullptr ? impl_->LineValue(*line) : defaultValue));
}

int IniDocument::SectionReader::ReadInteger(std::string_view key, int defaultValue) const {
    const auto* line = static_cast<const Line*>(FindLine(key));
    if (line == nullptr) return defaultValue;
    return ParseDecimalInteger(LimitValue(impl_->LineValue(*line))).value_or(defaultValue);
}

bool IniDocument::SectionReader::ReadBool(std::string_view key, bool defaultValue) const {
    return ReadInteger(key, defaultValue ? 1 : 0) != 0;
}

IniDocument::KeyList::KeyList(std::span<const std::string_view> names) {
    if (names.size() > kMaxKeys) throw std::length_error("IniDocument::KeyList: too many keys");
    slots_.fill(kEmptySlot);
    names_.reserve(names.size());
    hashes_.reserve(names.size());
    const std::size_t mask = slots_.size() - 1;
    for (const std::string_view name : names) {
        const NameKey key(name);
        std::size_t at = key.hash & mask;
        while (slots_[at] != kEmptySlot) at = (at + 1) & mask;
        slots_[at] = static_cast<std::uint8_t>(names_.size());
        names_.emplace_back(key.text);
        hashes_.push_back(key.hash);
    }
}

template <typename Visit>
void IniDocument::KeyList::ForEachWithHash(std::uint32_t hash, Visit&& visit) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask; slots_[at] != kEmptySlot; at = (at + 1) & mask) {
        if (hashes_[slots_[at]] == hash) visit(std::size_t{slots_[at]});
    }
}

IniDocument::KeyValues IniDocument::SectionReader::ReadKeys(const KeyList& keys) const {
    KeyValues values;
    if (section_ == nullptr) return values;
    const auto& section = *static_cast<const Section*>(section_);
    const Block& block = impl_->blocks[section.block];
    const std::span<const Line> lines = impl_->LinesOf(block);
    const auto take = [&](std::size_t key, std::string_view value) {
        values.values_[key] = LimitValue(value);
        values.present_ |= 1u << key;
    };
    if (section.indexed) {
        // A large section has a table of its keys: one lookup a key is quicker.
        for (std::size_t key = 0; key < keys.size(); ++key) {
            const std::size_t index =
                impl_->FindKeyLine(section, keys.names_[key], keys.hashes_[key]);
            if (index != kNone) take(key, impl_->LineValue(lines[index]));
        }
        return values;
    }
    // The lines FindKeyLine would search, in its order: the first line of a name wins.
    const std::uint32_t all = keys.size() == KeyList::kMaxKeys ? ~0u : (1u << keys.size()) - 1;
    const std::size_t end = std::min(block.lastKeyLine + 1, lines.size());
    for (std::size_t index = 1; index < end && values.present_ != all; ++index) {
        const Line& line = lines[index];
        if (line.kind() != LineKind::Key || line.deleted) continue;
        // Worked out for the first key of the same hash only.
        std::string_view content;
        std::size_t equals = 0;
        std::string_view name;
        keys.ForEachWithHash(line.hash, [&](std::size_t key) {
            if ((values.present_ & (1u << key)) != 0) return;
            if (name.data() == nullptr) {
                content = impl_->LineText(line);
                equals = content.find('=');
                name = KeyName(content, equals);
            }
            if (NamesEqual(name, keys.names_[key]))
                take(key, Trim(content.substr(ValueBegin(content, equals))));
        });
    }
    return values;
}

std::optional<std::string_view> IniDocument::KeyValues::Find(std::size_t key) const {
    if (key >= values_.size() || (present_ & (1u << key)) == 0) return std::nullopt;
    return values_[key];
}

std::string IniDocument::KeyValues::ReadString(std::size_t key,
                                               std::string_view defaultValue) const {
    return std::string(LimitValue(Find(key).value_or(defaultValue)));
}

int IniDocument::KeyValues::ReadInteger(std::size_t key, int defaultValue) const {
    const auto value = Find(key);
    return value ? ParseDecimalInteger(*value).value_or(defaultValue) : defaultValue;
}

bool IniDocument::KeyValues::ReadBool(std::size_t key, bool defaultValue) const {
    return ReadInteger(key, defaultValue ? 1 : 0) != 0;
}

std::size_t IniDocument::SectionCount() const {
    return impl_->sectionIndex.Size();
}

void IniDocument::ForEachSection(
    const std::function<void(std::string_view name, const SectionReader& section)>& visit,
    std::size_t part, std::size_t parts) const {
    const std::span<const Block> blocks(impl_->blocks);
    if (parts == 0 || part >= parts) return;
    // Where part `index` starts: index * size / parts, worked out without the product,
    // which could overflow.
    const auto boundary = [&](std::size_t index) {
        return blocks.size() / parts * index + blocks.size() % parts * index / parts;
    };
    for (const Block& block : blocks.subspan(boundary(part), boundary(part + 1) - boundary(part))) {
        if (block.erased || block.section == kNone) continue;
        const Section& section = impl_->sections[block.section];
        visit(impl_->SectionName(section), SectionReader(impl_.get(), &section));
    }
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    ReserveLarge(names, impl_->sectionIndex.Size());
    for (const Block& block : impl_->blocks) {
        if (!block.erased && block.section != kNone) {
            names.emplace_back(impl_->SectionName(impl_->sections[block.section]));
        }
    }
    return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view sectionName) const {
    std::vector<std::string> names;
    const Section* section = impl_->FindSection(NameKey(sectionName));
    if (section == nullptr) return names;
    const std::span<const Line> lines = impl_->LinesOf(impl_->blocks[section->block]);
    names.reserve(section->keyLines);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const Line& line = lines[index];
        if (line.deleted || line.kind() != LineKind::Key) continue;
        const std::string_view name = impl_->LineName(line);
        // Only the first line of a repeated key counts.
        if ((section->indexed && !section->hasRepeatedKeys) ||
            impl_->FindKeyLine(*section, name, line.hash) == index) {
            names.emplace_back(name);
        }
    }
    return names;
}

bool IniDocument::HasSection(std::string_view section) const {
    return impl_->FindSection(NameKey(section)) != nullptr;
}

void IniDocument::WriteString(std::string_view sectionName, std::string_view keyName,
                              std::string_view value) {
    const NameKey normalizedKey(keyName);
    const std::string_view key = normalizedKey.text;
    const std::uint32_t hash = normalizedKey.hash;
    if (!IsValidNormalizedKeyName(key)) return;
    const std::string text = ToValidUtf8(detail::CutAtLineBreak(value));
    Impl& impl = *impl_;
    Section& section = impl.FindOrAddSection(NameKey(sectionName));
    Block& block = impl.blocks[section.block];
    if (const std::size_t index = impl.FindKeyLine(section, key, hash); index != kNone) {
        // Keep everything up to the old value (the key's spelling, blanks around "=").
        Line& line = impl.LinesOf(block)[index];
        const std::string_view old = impl.LineText(line);
        std::string content(old.substr(0, ValueBegin(old)));
        content += text;
        impl.SetOwnedText(line, std::move(content));
    } else {
        // Right after the section's last key line, so that blank lines and comments
        // that close the section stay below its keys. Only lines that are no key
        // move, so the positions held in the key table stay right.
        Line line;
        line.setEnding(impl.newline);
        std::string content;
        content.reserve(key.size() + 1 + text.size());
        content.append(key).append("=").append(text);
        impl.SetOwnedText(line, std::move(content));
        const std::size_t at = block.lastKeyLine + 1;
        LargeVector<Line>& lines = impl.Detach(block);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        block.lastKeyLine = at;
        ++section.keyLines;
        if (section.indexed) {
            section.keys.Insert(hash, static_cast<std::uint32_t>(at));
        } else if (section.keyLines > kKeysSearchedInLine) {
            impl.BuildKeyTable(section);
        }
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
    const NameKey name(sectionName);
    const std::uint32_t index = impl.FindSectionIndex(name.text, name.hash);
    if (index == NameTable::kAbsent) return;
    // Blocks are only marked; Serialize skips them. This keeps erasing many sections
    // of one document linear.
    Section& section = impl.sections[index];
    impl.blocks[section.block].erased = true;
    for (std::size_t repeated : section.repeatedBlocks) impl.blocks[repeated].erased = true;
    section.keys = {};
    section.repeatedBlocks = {};
    impl.sectionIndex.Erase(section.hash, [&](std::uint32_t other) { return other == index; });
    ++impl.changes;
}

void IniDocument::DeleteKey(std::string_view sectionName, std::string_view keyName) {
    Impl& impl = *impl_;
    Section* section = impl.FindSection(NameKey(sectionName));
    if (section == nullptr) return;
    const NameKey normalizedKey(keyName);
    const std::string_view key = normalizedKey.text;
    const std::uint32_t hash = normalizedKey.hash;
    const std::size_t index = impl.FindKeyLine(*section, key, hash);
    if (index == kNone) return;
    const std::span<Line> lines = impl.LinesOf(impl.blocks[section->block]);
    lines[index].deleted = true;
    // A later line of the same name now is the key; a search line by line finds it
    // by itself, a table is told.
    if (section->indexed) {
        section->keys.Erase(hash, [&](std::uint32_t other) { return other == index; });
        for (std::size_t later = index + 1; section->hasRepeatedKeys && later < lines.size();
             ++later) {
            const Line& line = lines[later];
            if (!line.deleted && line.kind() == LineKind::Key && line.hash == hash &&
                NamesEqual(impl.LineName(line), key)) {
                section->keys.Insert(hash, static_cast<std::uint32_t>(later));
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
    // Lines of the loaded text that still follow each other there are copied in one
    // piece with their line breaks.
    std::size_t runBegin = 0;
    std::size_t runEnd = 0;
    const auto flush = [&] {
        out.append(impl.text, runBegin, runEnd - runBegin);
        runBegin = runEnd = 0;
    };
    bool lineOpen = false;  // the last line written had no line break (end of the old file)
    for (const Block& block : impl.blocks) {
        if (block.erased) continue;
        for (const Line& line : impl.LinesOf(block)) {
            if (line.deleted) continue;
            if (lineOpen) {
                flush();
                out += EndingText(impl.newline);
            }
            const std::string_view ending = EndingText(line.ending());
            if (!line.owned) {
                if (runEnd != line.offset || runEnd == runBegin) {
                    flush();
                    runBegin = line.offset;
                }
                runEnd = line.offset + impl.LineText(line).size() + ending.size();
            } else {
                flush();
                out += impl.LineText(line);
                out += ending;
            }
            lineOpen = line.ending() == LineEnding::None;
        }
    }
    flush();
    return out;
}

bool IniDocument::ConvertedOnLoad() const {
    return impl_->converted;
}

IoStatus IniDocument::Save(const std::filesystem::path& path) const {
    // Once written the file is UTF-8, so only its first rewrite comes here.
    if (impl_->converted) {
        if (IoStatus kept = KeepOriginalOnce(path); !kept) return kept;
    }
    return WriteFileAtomically(path, Serialize());
}

}  // namespace quillot
