#pragma once

// An INI profile file held in memory, with the rules of Windows profile files:
// ordered sections and keys, names compared ignoring ASCII case, values stored as
// they are. The file is parsed once; a section is then found by name in a hash
// table, a key by a pass over its section's few lines.
//
// Lines the parser does not understand (comments, blank lines, garbage, a repeated
// section header) are kept verbatim and written back; so are the file's line
// endings (CR, LF or CRLF, in any mix). Text is UTF-8 in memory and on write. A file
// may come as UTF-8, as code page 936 (the Windows program's encoding, with
// GB18030's additions), both line by line, or as UTF-16 with a byte order mark.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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

// The largest data file that is read, in bytes and in sections. A list of thousands
// of reminders with long descriptions stays far below both; a file beyond them (tiny
// sections cost most) would stall the start and take gigabytes, so it is refused
// whole, and never written over.
inline constexpr std::size_t kMaxDataFileBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxDataFileSections = 100'000;

class IniDocument {
    struct Impl;
    struct Block;

public:
    IniDocument();
    ~IniDocument();
    IniDocument(IniDocument&&) noexcept;
    IniDocument& operator=(IniDocument&&) noexcept;
    IniDocument(const IniDocument&);
    IniDocument& operator=(const IniDocument&);

    // Parses a file's bytes held in memory.
    static IniDocument parse(std::string_view bytes);
    // A missing or unreadable file gives an empty document.
    static IniDocument load(const std::filesystem::path& path);
    // For writers: a missing file gives an empty document, but a file that exists and
    // cannot be read is a failure, so that it is never replaced by a nearly empty one.
    static IoStatus tryLoad(const std::filesystem::path& path, IniDocument& document);

    // Whether a key of this name survives being written and read back: not empty, no
    // "=", and not starting like a comment or a section header. Writes of other names
    // are ignored.
    static bool isValidKeyName(std::string_view key);

    // The value of `key` in `section`, or nothing when the key is absent. Present
    // and empty gives an empty string. At most kMaxIniValueLength characters.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Absent, or not a decimal integer (optional sign, digits, surrounding blanks
    // allowed, fits in int), gives the default.
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // Read as an integer with default 1 or 0; non-zero is true.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Many reads of one section look the section up once. A reader stays valid while
    // the document is not changed.
    class SectionReader {
    public:
        std::string readString(std::string_view key, std::string_view defaultValue) const;
        int readInteger(std::string_view key, int defaultValue) const;
        bool readBool(std::string_view key, bool defaultValue) const;

    private:
        friend class IniDocument;
        // The one lookup every read goes through: the value as a read gives it back,
        // or nothing when the key is absent.
        std::optional<std::string_view> find(std::string_view key) const;
        SectionReader() = default;
        // The section's live key lines, in file order, found once so that a reader's
        // many lookups pass over a short list instead of the section's text. Empty
        // when the section is absent.
        std::vector<std::string_view> keyLines_;
    };
    SectionReader reader(std::string_view section) const;

    std::vector<std::string> sectionNames() const;  // file order, first spelling
    std::size_t sectionCount() const;
    // Every section in file order, by its first spelling, with a reader of it.
    void forEachSection(const std::function<void(std::string_view name,
                                                 const SectionReader& section)>& visit) const;
    std::vector<std::string> keyNames(std::string_view section) const;  // file order
    bool hasSection(std::string_view section) const;

    // Replaces an existing key's value where it stands; a new key goes to the end
    // of its section; a new section to the end of the document. A value holding a
    // line break would break the file: it is cut at the first line break.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    // Removes the section, its keys and every repeated header of the same name.
    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);

    // Grows with every change to the document; a writer compares it to skip saving a
    // document that an edit left as it was.
    std::uint64_t changeCount() const;

    // Whether the text was decoded from another encoding than UTF-8 or had bytes of
    // no character, so that the file's own bytes differ from what Serialize gives.
    bool convertedOnLoad() const;

    // The file's text, UTF-8, with the document's line endings.
    std::string serialize() const;
    // Atomic: writes a temporary file beside `path`, flushes it, renames it over. A
    // document that was converted on load first keeps the file at `path` as
    // "<name>.orig" or the next free "<name>.orig.N" (KeepOriginalCopy).
    IoStatus save(const std::filesystem::path& path) const;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillot
