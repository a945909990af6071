#pragma once

// Finding sections and keys by name. A data file of 10,000 reminders holds some
// 220,000 key lines, and the start-up load looks up about thirty names in each of
// its sections. That load keeps to its 50 ms for 10,000 reminders (the README's
// benchmark table) only because a name is hashed and compared eight bytes at a time
// and found through an open-addressing table, with no allocation for a name. Measure
// with bench_IniFileBench and bench_ReminderBench before changing anything here.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quillot::detail {

inline constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Names compare ignoring ASCII case only, as Windows profile files do; other bytes
// must match exactly. Hashing works on eight bytes at a time, folded to lower case
// together, because the loader looks up some thirty names for every section.

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline std::uint64_t FoldAsciiCase(std::uint64_t word) {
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
inline std::uint64_t LoadWord(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline std::uint64_t LoadShortWord(const char* at, std::size_t length) {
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
inline void ForEachWord(std::string_view text, Visit&& visit) {
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left > 8; at += 8, left -= 8) visit(LoadWord(at));
    if (left > 0) visit(LoadShortWord(at, left));
}

// Multiplies into 128 bits and folds the halves, so that every input bit reaches the
// low bits the tables index by (item names differ only in their last bytes).
inline std::uint64_t MixWord(std::uint64_t hash, std::uint64_t word) {
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(hash ^ word) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t HashStart(std::size_t length) {
    return 0xA0761D6478BD642Full ^ length;
}

inline std::uint32_t HashEnd(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

inline std::uint32_t NameHash(std::string_view name) {
    std::uint64_t hash = HashStart(name.size());
    ForEachWord(name, [&](std::uint64_t word) { hash = MixWord(hash, FoldAsciiCase(word)); });
    return HashEnd(hash);
}

inline bool WordsMatch(std::uint64_t a, std::uint64_t b) {
    return a == b || FoldAsciiCase(a) == FoldAsciiCase(b);
}

inline bool NamesEqual(std::string_view a, std::string_view b) {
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

// The name as the file would give it back: one line, trimmed of spaces and tabs,
// valid UTF-8; `storage` keeps the repaired name when it had to be changed.
std::string_view NormalizeName(std::string_view name, std::string& storage);

// The text up to the first CR or LF.
std::string_view CutAtLineBreak(std::string_view text);

inline bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

// The high bit of every byte of a word that is 0x80 or above, a CR or a LF.
inline std::uint64_t NonAsciiOrLineBreak(std::uint64_t word) {
    const auto zeroBytes = [](std::uint64_t value) {
        return (value - kEveryByte) & ~value & kHighBits;
    };
    return (word & kHighBits) | zeroBytes(word ^ (kEveryByte * '\r')) |
           zeroBytes(word ^ (kEveryByte * '\n'));
}

// A caller's name made ready for lookups: normalized and hashed. Callers' names are
// nearly always plain ASCII without blanks around them; such a name is used as it
// is, checked and hashed in one pass.
class NameKey {
public:
    explicit NameKey(std::string_view name) {
        if (!name.empty() && !IsSpaceOrTab(name.front()) && !IsSpaceOrTab(name.back())) {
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

}  // namespace quillot::detail
