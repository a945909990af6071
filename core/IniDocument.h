#pragma once

// An INI profile file held in memory, with the rules of Windows profile files:
// ordered sections and keys, names compared ignoring ASCII case, values stored as
// they are. The file is parsed once; a section is found by the hash of its name, a
// key among a section's few lines or, in a large section, by hash as well, so
// reading thousands of keys costs O(N).
//
// Lines the parser does not understand (comments, blank lines, garbage, a repeated
// section header) are kept verbatim and written back; so are the file's line
// endings (CR, LF or CRLF, in any mix). Text is UTF-8 in memory and on write. A file
// may come as UTF-8, as code page 936 (the Windows program's encoding, with
// GB18030's additions), both line by line, or as UTF-16 with a byte order mark.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/IoStatus.h"

namespace quillot {

// A value is read back as at most this many characters, counted as the Windows
// program counted them in its 2048-character buffer: in UTF-16 units, so a Chinese
// character counts one and a character beyond the Basic Multilingual Plane two. A
// character is never split. The file itself keeps the whole value.
inline constexpr std::size_t kMaxIniValueLength = 2047;

class IniDocument {
    struct Impl;

public:
    IniDocument();
    ~IniDocument();
    IniDocument(IniDocument&&) noexcept;
    IniDocument& operator=(IniDocument&&) noexcept;
    IniDocument(const IniDocument&);
    IniDocument& operator=(const IniDocument&);

    // Parses a file's bytes held in memory.
    static IniDocument Parse(std::string_view bytes);
    // A missing or unreadable file gives an empty document.
    static IniDocument Load(const std::filesystem::path& path);
    // For writers: a missing file gives an empty document, but a file that exists and
    // cannot be read is a failure, so that it is never replaced by a nearly empty one.
    static IoStatus TryLoad(const std::filesystem::path& path, IniDocument& document);

    // Whether a key of this name survives being written and read back: not empty, no
    // "=", and not starting like a comment or a section header. Writes of other names
    // are ignored.
    static bool IsValidKeyName(std::string_view key);

    // The value of `key` in `section`, or nothing when the key is absent. Present
    // and empty gives an empty string. At most kMaxIniValueLength characters.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Absent, or not a decimal integer (optional sign, digits, surrounding blanks
    // allowed, fits in int), gives the default.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // Read as an integer with default 1 or 0; non-zero is true.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // The names of keys that are read together from many sections, made ready for
    // lookups once. A data file's loader reads the same two dozen keys from each of
    // thousands of sections: one pass over a section's lines finds them all, where a
    // lookup a key would walk the lines again for every one.
    class KeyList {
    public:
        static constexpr std::size_t kMaxKeys = 32;
        // At most kMaxKeys names (std::length_error otherwise); key i is the i-th name.
        explicit KeyList(std::span<const std::string_view> names);
        std::size_t size() const { return names_.size(); }

    private:
        friend class IniDocument;
        template <typename Visit>
        void ForEachWithHash(std::uint32_t hash, Visit&& visit) const;
        static constexpr std::uint8_t kEmptySlot = 0xFF;
        std::vector<std::string> names_;  // normalized
        std::vector<std::uint32_t> hashes_;
        std::array<std::uint8_t, 2 * kMaxKeys> slots_{};  // open addressing by hash
    };

    // The values of a KeyList's keys in one section, each as SectionReader reads it on
    // its own. Views into the document: valid while the document is not changed.
    class KeyValues {
    public:
        std::optional<std::string_view> Find(std::size_t key) const;
        std::string ReadString(std::size_t key, std::string_view defaultValue) const;
        int ReadInteger(std::size_t key, int defaultValue) const;
        bool ReadBool(std::size_t key, bool defaultValue) const;

    private:
        friend class IniDocument;
        std::array<std::string_view, KeyList::kMaxKeys> values_{};
        std::uint32_t present_ = 0;  // a bit a key
    };

    // Many reads of one section look the section up once. A reader stays valid while
    // the document is not changed.
    class SectionReader {
    public:
        std::string ReadString(std::string_view key, std::string_view defaultValue) const;
        int ReadInteger(std::string_view key, int defaultValue) const;
        bool ReadBool(std::string_view key, bool defaultValue) const;
        // Every key of the list in one pass over the section.
        KeyValues ReadKeys(const KeyList& keys) const;

    private:
        friend class IniDocument;
        SectionReader(const IniDocument& document, std::string_view section);
        SectionReader(const Impl* impl, const void* section) : impl_(impl), section_(section) {}
        const void* FindLine(std::string_view key) const;
        const Impl* impl_;
        const void* section_;  // nullptr when the section is absent
    };
    SectionReader Reader(std::string_view section) const;

    std::vector<std::string> SectionNames() const;  // file order, first spelling
    std::size_t SectionCount() const;
    // Every section in file order, by its first spelling, with a reader of it: a pass
    // over a large file without a lookup by name for every section.
    // Part `part` of `parts` visits one of that many runs of the file, of about equal
    // length, in order: the parts together are the whole pass, and they may be read on
    // threads of their own while the document is not changed.
    void ForEachSection(
        const std::function<void(std::string_view name, const SectionReader& section)>& visit,
        std::size_t part = 0, std::size_t parts = 1) const;
    std::vector<std::string> KeyNames(std::string_view section) const;  // file order
    bool HasSection(std::string_view section) const;

    // Replaces an existing key's value where it stands; a new key goes to the end
    // of its section; a new section to the end of the document. A value holding a
    // line break would break the file: it is cut at the first line break.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Removes the section, its keys and every repeated header of the same name.
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

    // Grows with every change to the document; a writer compares it to skip saving a
    // document that an edit left as it was.
    std::uint64_t ChangeCount() const;

    // Whether the text was decoded from another encoding than UTF-8 or had bytes of
    // no character, so that the file's own bytes differ from what Serialize gives.
    bool ConvertedOnLoad() const;

    // The file's text, UTF-8, with the document's line endings.
    std::string Serialize() const;
    // Atomic: writes a temporary file beside `path`, flushes it, renames it over. A
    // document that was converted on load first keeps the file at `path` as
    // "<name>.orig" unless that exists (KeepOriginalOnce).
    IoStatus Save(const std::filesystem::path& path) const;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillot
