#include "core/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "core/TextEncoding.h"

namespace quillot {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::uint32_t kNotOwned = std::numeric_limits<std::uint32_t>::max();

enum class LineKind : std::uint8_t { Other, Header, Key };
enum class LineEnding : std::uint8_t { None, Lf, CrLf };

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

// --- Names ---------------------------------------------------------------------
// Names compare ignoring ASCII case only, as Windows profile files do; other bytes
// must match exactly. Hashing works on eight bytes at a time, folded to lower case
// together, because the loader looks up some thirty names for every section.

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t FoldAsciiCase(std::uint64_t word) {
    // Per byte, without carries between bytes: the high bit of `atLeastA` is set for
    // 'A' and above, that of `aboveZ` for '[' and above; bytes >= 0x80 stay as they are.
    const std::uint64_t low = word & ~kHighBits;
    const std::uint64_t atLeastA = low + kEveryByte * (0x80 - 'A');
    const std::uint64_t aboveZ = low + kEveryByte * (0x80 - 'Z' - 1);
    const std::uint64_t capital = atLeastA & ~aboveZ & ~word & kHighBits;
    return word | (capital >> 2);  // 0x80 >> 2 is the 0x20 between 'A' and 'a'
}

// Names are read eight bytes at a time. A text of one to eight bytes gives one word
// that holds every byte of it (in an order fixed by its length), so a name is
// walked as whole words followed by one such word for the rest.
std::uint64_t LoadWord(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

std::uint64_t LoadShortWord(const char* at, std::size_t length) {
    if (length >= 4) {
        std::uint32_t low;
        std::uint32_t high;
        std::memcpy(&low, at, 4);
        std::memcpy(&high, at + length - 4, 4);
        return low | (static_cast<std::uint64_t>(high) << 32);
    }
    const auto byte = [&](std::size_t index) -> std::uint64_t {
        return static_cast<unsigned char>(at[index]);
    };
    return byte(0) | (byte(length / 2) << 8) | (byte(length - 1) << 16);
}

template <typename Visit>
void ForEachWord(std::string_view text, Visit&& visit) {
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left > 8; at += 8, left -= 8) visit(LoadWord(at));
    if (left > 0) visit(LoadShortWord(at, left));
}

// Multiplies into 128 bits and folds the halves, so that every input bit reaches the
// low bits the tables index by (item names differ only in their last bytes).
std::uint64_t MixWord(std::uint64_t hash, std::uint64_t word) {
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(hash ^ word) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t HashStart(std::size_t length) {
    return 0xA0761D6478BD642Full ^ length;
}

std::uint32_t HashEnd(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::uint32_t NameHash(std::string_view name) {
    std::uint64_t hash = HashStart(name.size());
    ForEachWord(name, [&](std::uint64_t word) { hash = MixWord(hash, FoldAsciiCase(word)); });
    return HashEnd(hash);
}

bool WordsMatch(std::uint64_t a, std::uint64_t b) {
    return a == b || FoldAsciiCase(a) == FoldAsciiCase(b);
}

bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    std::size_t left = a.size();
    for (; left > 8; x += 8, y += 8, left -= 8) {
        if (!WordsMatch(LoadWord(x), LoadWord(y))) return false;
    }
    return left == 0 || WordsMatch(LoadShortWord(x, left), LoadShortWord(y, left));
}

// An open-addressing table from a name's hash to an index (of a section, or of a key
// line in its block). It holds no names: the caller says whether the name at an
// index is the one sought. Erased entries stay as markers until the next growth.
class NameTable {
public:
    static constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();

    template <typename Matches>
    std::uint32_t Find(std::uint32_t hash, Matches&& matches) const {
        const std::size_t at = Position(hash, matches);
        return at == kNone ? kAbsent : slots_[at].index;
    }

    // `index` must not be in the table yet.
    void Insert(std::uint32_t hash, std::uint32_t index) {
        if ((used_ + 1) * 4 > slots_.size() * 3) Rehash(live_ + 1);
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at].index != kEmpty && slots_[at].index != kErased) at = (at + 1) & mask;
        Place(at, hash, index);
    }

    // Inserts `index` unless an entry `matches` already; returns that entry or kAbsent.
    template <typename Matches>
    std::uint32_t InsertIfAbsent(std::uint32_t hash, std::uint32_t index, Matches&& matches) {
        if ((used_ + 1) * 4 > slots_.size() * 3) Rehash(live_ + 1);
        const std::size_t mask = slots_.size() - 1;
        std::size_t free = kNone;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.index == kEmpty) {
                Place(free != kNone ? free : at, hash, index);
                return kAbsent;
            }
            if (slot.index == kErased) {
                if (free == kNone) free = at;
            } else if (slot.hash == hash && matches(slot.index)) {
                return slot.index;
            }
        }
    }

    template <typename Matches>
    bool Erase(std::uint32_t hash, Matches&& matches) {
        const std::size_t at = Position(hash, matches);
        if (at == kNone) return false;
        slots_[at].index = kErased;
        --live_;
        return true;
    }

    void Reserve(std::size_t count) {
        if (count * 4 > slots_.size() * 3) Rehash(count);
    }

    std::size_t Size() const { return live_; }

private:
    static constexpr std::uint32_t kEmpty = kAbsent;
    static constexpr std::uint32_t kErased = kAbsent - 1;

    void Place(std::size_t at, std::uint32_t hash, std::uint32_t index) {
        if (slots_[at].index == kEmpty) ++used_;
        slots_[at] = {hash, index};
        ++live_;
    }

    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t index = kEmpty;
    };

    template <typename Matches>
    std::size_t Position(std::uint32_t hash, Matches& matches) const {
        if (slots_.empty()) return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.index == kEmpty) return kNone;
            if (slot.hash == hash && slot.index != kErased && matches(slot.index)) return at;
        }
    }

    // Room for `count` entries at most three quarters full; drops erased markers.
    void Rehash(std::size_t count) {
        std::size_t size = 8;
        while (size * 3 < count * 4) size *= 2;
        std::vector<Slot> old(size);
        old.swap(slots_);
        used_ = 0;
        live_ = 0;
        for (const Slot& slot : old) {
            if (slot.index != kEmpty && slot.index != kErased) Insert(slot.hash, slot.index);
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;  // live entries and erased markers
    std::size_t live_ = 0;
};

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
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') return text.substr(0, i);
    }
    return text;
}

// The high bit of every byte of a word that is 0x80 or above, a CR or a LF.
std::uint64_t NonAsciiOrLineBreak(std::uint64_t word) {
    const auto zeroBytes = [](std::uint64_t value) {
        return (value - kEveryByte) & ~value & kHighBits;
    };
    return (word & kHighBits) | zeroBytes(word ^ (kEveryByte * '\r')) |
           zeroBytes(word ^ (kEveryByte * '\n'));
}

// A name as the file would give it back: one line, trimmed, valid UTF-8, the repaired
// name kept in `storage` if it had to be changed.
std::string_view NormalizeName(std::string_view name, std::string& storage) {
    const std::string_view trimmed = Trim(CutAtLineBreak(name));
    if (IsValidUtf8(trimmed)) return trimmed;
    storage = ToValidUtf8(trimmed);
    return storage;
}

// A caller's name made ready for lookups: normalized and hashed. Callers' names are
// nearly always plain ASCII without blanks around them; such a name is used as it
// is, checked and hashed in one pass.
class NameKey {
public:
    explicit NameKey(std::string_view name) {
        if (!name.empty() && !IsBlank(name.front()) && !IsBlank(name.back())) {
            std::uint64_t state = HashStart(name.size());
            std::uint64_t unusual = 0;
            ForEachWord(name, [&](std::uint64_t word) {
                unusual |= NonAsciiOrLineBreak(word);
                state = MixWord(state, FoldAsciiCase(word));
            });
            if (unusual == 0) {
                text = name;
                hash = HashEnd(state);
                return;
            }
        }
        text = NormalizeName(name, storage_);
        hash = NameHash(text);
    }
    NameKey(const NameKey&) = delete;  // `text` may point into `storage_`
    NameKey& operator=(const NameKey&) = delete;

    std::string_view text;
    std::uint32_t hash = 0;

private:
    std::string storage_;
};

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

// What a read gives back of a stored value: at most kMaxIniValueLength UTF-16 units.
std::string_view LimitValue(std::string_view value) {
    return value.substr(0, Utf16PrefixLength(value, kMaxIniValueLength));
}

IoStatus FailureFromErrno(int error) {
    return IoStatus::Failure(std::strerror(error));
}

// --- Lines and blocks ------------------------------------------------------------

struct Line {
    std::size_t offset = 0;  // into the loaded text, or into the owned text
    std::size_t length = 0;
    // Inside the line: the name of a header or key, and where the value of a key
    // starts; the value runs to the end of the line less trailing blanks. Kept small
    // because a large data file has a quarter of a million lines.
    std::uint32_t nameBegin = 0;
    std::uint32_t nameLength = 0;
    std::uint32_t valueBegin = 0;
    std::uint32_t hash = 0;           // of the name, for headers and keys
    std::uint32_t owned = kNotOwned;  // index of the text written by us, if any
    LineKind kind = LineKind::Other;
    LineEnding ending = LineEnding::None;
    bool deleted = false;
};

// Works out what a line is. Anything that is neither a header nor a key line is kept
// as it stands and otherwise ignored; so is a line whose name or value would start
// 4 GiB or more into it. Names are cut at a stray '\r' inside the line the same way
// as the names callers pass, so that every listed name can be found.
void Classify(Line& line, std::string_view content) {
    line.kind = LineKind::Other;
    constexpr std::size_t kFar = std::numeric_limits<std::uint32_t>::max();
    const auto position = [&](std::string_view part) {
        return static_cast<std::size_t>(part.data() - content.data());
    };
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            const std::string_view name = Trim(CutAtLineBreak(trimmed.substr(1, close - 1)));
            if (position(name) + name.size() > kFar) return;
            line.kind = LineKind::Header;
            line.nameBegin = static_cast<std::uint32_t>(position(name));
            line.nameLength = static_cast<std::uint32_t>(name.size());
            line.hash = NameHash(name);
            return;
        }
    }
    const void* equalsAt = std::memchr(content.data(), '=', content.size());
    if (equalsAt == nullptr) return;
    const auto equals = position(std::string_view(static_cast<const char*>(equalsAt), 0));
    const std::string_view name = Trim(CutAtLineBreak(content.substr(0, equals)));
    if (name.empty()) return;
    std::size_t valueBegin = equals + 1;
    while (valueBegin < content.size() && IsBlank(content[valueBegin])) ++valueBegin;
    if (valueBegin > kFar) return;
    line.kind = LineKind::Key;
    line.nameBegin = static_cast<std::uint32_t>(position(name));
    line.nameLength = static_cast<std::uint32_t>(name.size());
    line.valueBegin = static_cast<std::uint32_t>(valueBegin);
    line.hash = NameHash(name);
}

// A section header with the lines below it up to the next header. The lines before
// the first header form a block without a header.
struct Block {
    std::vector<Line> lines;
    std::size_t section = kNone;  // set on the first block of a section; repeats are opaque
    std::size_t lastKeyLine = 0;  // where new keys go after; 0 is the header
    bool erased = false;
};

// Up to this many key lines a section is searched line by line: its lines lie
// together in memory and their hashes are compared first, which is faster than a
// table of its own. A larger section gets a table.
constexpr std::size_t kKeysSearchedInLine = 32;

struct Section {
    std::string name;  // first spelling
    std::uint32_t hash = 0;
    std::size_t block = kNone;
    std::vector<std::size_t> repeatedBlocks;  // later headers of the same name
    std::size_t keyLines = 0;                 // key lines ever in `block`
    bool indexed = false;                     // whether `keys` is used
    NameTable keys;                           // first key line of each name, in `block`
    bool hasRepeatedKeys = false;             // known when indexed
};

}  // namespace

struct IniDocument::Impl {
    std::string text;  // the decoded file; lines not written by us point into it
    std::vector<std::string> ownedLines;
    std::vector<Block> blocks{1};
    std::vector<Section> sections;
    NameTable sectionIndex;
    LineEnding newline = LineEnding::Lf;
    bool bom = false;
    std::uint64_t changes = 0;

    std::string_view LineText(const Line& line) const {
        const std::string_view whole =
            line.owned == kNotOwned ? std::string_view(text) : ownedLines[line.owned];
        return whole.substr(line.offset, line.length);
    }
    std::string_view LineName(const Line& line) const {
        return LineText(line).substr(line.nameBegin, line.nameLength);
    }
    std::string_view LineValue(const Line& line) const {
        return Trim(LineText(line).substr(line.valueBegin));
    }

    void SetOwnedText(Line& line, std::string content) {
        line.offset = 0;
        line.length = content.size();
        if (line.owned == kNotOwned) {
            line.owned = static_cast<std::uint32_t>(ownedLines.size());
            ownedLines.push_back(std::move(content));
        } else {
            ownedLines[line.owned] = std::move(content);
        }
        Classify(line, LineText(line));
    }

    void Load(std::string bytes);

    // Files the key line at `index` of the section's first block under its name,
    // unless an earlier line of the same name is there already.
    void IndexKey(Section& section, const std::vector<Line>& lines, std::size_t index) {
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
        const std::vector<Line>& lines = blocks[section.block].lines;
        section.keys = {};
        section.keys.Reserve(section.keyLines);
        section.hasRepeatedKeys = false;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            if (lines[index].kind == LineKind::Key && !lines[index].deleted) {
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
        for (std::size_t index = 0; index < block.lines.size(); ++index) {
            if (block.lines[index].kind != LineKind::Key) continue;
            ++section.keyLines;
            block.lastKeyLine = index;
        }
        if (section.keyLines > kKeysSearchedInLine) BuildKeyTable(section);
    }

    // Starts the block of a header line; the caller adds the header as its first line.
    std::size_t OpenBlock(const Line& header) {
        const std::size_t blockIndex = blocks.size();
        Block& block = blocks.emplace_back();
        const std::string_view name = LineName(header);
        const auto newIndex = static_cast<std::uint32_t>(sections.size());
        const std::uint32_t found = sectionIndex.InsertIfAbsent(
            header.hash, newIndex,
            [&](std::uint32_t index) { return NamesEqual(sections[index].name, name); });
        if (found != NameTable::kAbsent) {
            sections[found].repeatedBlocks.push_back(blockIndex);
        } else {
            block.section = newIndex;
            Section& section = sections.emplace_back();
            section.name = std::string(name);
            section.hash = header.hash;
            section.block = blockIndex;
        }
        return blockIndex;
    }

    std::uint32_t FindSectionIndex(std::string_view name, std::uint32_t hash) const {
        return sectionIndex.Find(
            hash, [&](std::uint32_t index) { return NamesEqual(sections[index].name, name); });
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
        const std::vector<Line>& lines = block.lines;
        if (section.indexed) {
            const std::uint32_t index = section.keys.Find(hash, [&](std::uint32_t other) {
                return NamesEqual(LineName(lines[other]), name);
            });
            return index == NameTable::kAbsent ? kNone : index;
        }
        const std::size_t end = std::min(block.lastKeyLine + 1, lines.size());
        for (std::size_t index = 1; index < end; ++index) {
            const Line& line = lines[index];
            if (line.hash == hash && line.kind == LineKind::Key && !line.deleted &&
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
        return index == kNone ? nullptr : &blocks[section->block].lines[index];
    }

    Section& FindOrAddSection(const NameKey& key) {
        if (Section* section = FindSection(key)) return *section;
        const std::string_view name = key.text;
        Line header;
        header.ending = newline;
        std::string content;
        content.reserve(name.size() + 2);
        content.append("[").append(name).append("]");
        SetOwnedText(header, std::move(content));
        const std::size_t blockIndex = OpenBlock(header);
        blocks[blockIndex].lines.push_back(std::move(header));
        return sections.back();
    }
};

void IniDocument::Impl::Load(std::string bytes) {
    std::size_t start = 0;
    if (std::string_view(bytes).starts_with(kUtf8Bom)) {
        bom = true;
        start = kUtf8Bom.size();
    }
    if (IsValidUtf8(std::string_view(bytes).substr(start))) {
        text = std::move(bytes);
    } else {
        text = DecodeGb18030(std::string_view(bytes).substr(start));
        start = 0;
        // GB18030 has its own byte order mark, which decodes to the UTF-8 one.
        if (std::string_view(text).starts_with(kUtf8Bom)) {
            bom = true;
            start = kUtf8Bom.size();
        }
    }

    const std::string_view all = text;
    bool newlineKnown = false;
    std::size_t current = 0;  // the block being read
    while (start < all.size()) {
        Line line;
        line.offset = start;
        const void* found = std::memchr(all.data() + start, '\n', all.size() - start);
        std::size_t end = all.size();
        std::size_t next = end;
        if (found != nullptr) {
            end = static_cast<std::size_t>(static_cast<const char*>(found) - all.data());
            next = end + 1;
            line.ending = LineEnding::Lf;
            if (end > start && all[end - 1] == '\r') {
                --end;
                line.ending = LineEnding::CrLf;
            }
            if (!newlineKnown) {
                newline = line.ending;
                newlineKnown = true;
            }
        }
        line.length = end - start;
        Classify(line, all.substr(start, line.length));
        if (line.kind == LineKind::Header) {
            FinishBlock(current);
            const std::size_t previousSize = blocks[current].lines.size();
            current = OpenBlock(line);
            // Sections of one file tend to have the same number of lines.
            blocks[current].lines.reserve(std::max<std::size_t>(previousSize, 4));
        }
        blocks[current].lines.push_back(line);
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
    document.impl_->Load(std::string(bytes));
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

}  // namespace

IoStatus IniDocument::TryLoad(const std::filesystem::path& path, IniDocument& document) {
    std::string bytes;
    int error = 0;
    switch (ReadWholeFile(path, bytes, error)) {
        case ReadResult::Read:
            document = IniDocument();
            document.impl_->Load(std::move(bytes));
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
    return index == kNone ? nullptr : &impl_->blocks[section.block].lines[index];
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

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    names.reserve(impl_->sectionIndex.Size());
    for (const Block& block : impl_->blocks) {
        if (!block.erased && block.section != kNone) {
            names.push_back(impl_->sections[block.section].name);
        }
    }
    return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view sectionName) const {
    std::vector<std::string> names;
    const Section* section = impl_->FindSection(NameKey(sectionName));
    if (section == nullptr) return names;
    const std::vector<Line>& lines = impl_->blocks[section->block].lines;
    names.reserve(section->keyLines);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const Line& line = lines[index];
        if (line.deleted || line.kind != LineKind::Key) continue;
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
    const std::string text = ToValidUtf8(CutAtLineBreak(value));
    Impl& impl = *impl_;
    Section& section = impl.FindOrAddSection(NameKey(sectionName));
    Block& block = impl.blocks[section.block];
    if (const std::size_t index = impl.FindKeyLine(section, key, hash); index != kNone) {
        // Keep everything up to the old value (the key's spelling, blanks around "=").
        Line& line = block.lines[index];
        std::string content(impl.LineText(line).substr(0, line.valueBegin));
        content += text;
        impl.SetOwnedText(line, std::move(content));
    } else {
        // Right after the section's last key line, so that blank lines and comments
        // that close the section stay below its keys. Only lines that are no key
        // move, so the positions held in the key table stay right.
        Line line;
        line.ending = impl.newline;
        std::string content;
        content.reserve(key.size() + 1 + text.size());
        content.append(key).append("=").append(text);
        impl.SetOwnedText(line, std::move(content));
        const std::size_t at = block.lastKeyLine + 1;
        block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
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
    std::vector<Line>& lines = impl.blocks[section->block].lines;
    lines[index].deleted = true;
    // A later line of the same name now is the key; a search line by line finds it
    // by itself, a table is told.
    if (section->indexed) {
        section->keys.Erase(hash, [&](std::uint32_t other) { return other == index; });
        for (std::size_t later = index + 1; section->hasRepeatedKeys && later < lines.size();
             ++later) {
            const Line& line = lines[later];
            if (!line.deleted && line.kind == LineKind::Key && line.hash == hash &&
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
        for (const Line& line : block.lines) {
            if (line.deleted) continue;
            if (lineOpen) {
                flush();
                out += EndingText(impl.newline);
            }
            const std::string_view ending = EndingText(line.ending);
            if (line.owned == kNotOwned) {
                if (runEnd != line.offset || runEnd == runBegin) {
                    flush();
                    runBegin = line.offset;
                }
                runEnd = line.offset + line.length + ending.size();
            } else {
                flush();
                out += impl.LineText(line);
                out += ending;
            }
            lineOpen = line.ending == LineEnding::None;
        }
    }
    flush();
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
    std::string prefix = ".";
    prefix.append(target.filename().string().substr(0, 100))
        .append(".tmp-")
        .append(std::to_string(::getpid()))
        .append("-");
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
