#pragma once

// The data file by name: `IniFile` offers the eight one-shot operations of Windows
// profile files, each of which opens the file, parses it once, does its work and
// (for writes) replaces the file atomically. The rules of the file itself are those
// of `IniDocument`.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/AtomicFile.h"
#include "core/IniDocument.h"
#include "core/IoStatus.h"

namespace quillot {

// The eight operations, each on the file by name.
class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(std::string_view section) const;

    [[nodiscard]] IoStatus WriteString(std::string_view section, std::string_view key,
                                       std::string_view value) const;
    [[nodiscard]] IoStatus WriteInteger(std::string_view section, std::string_view key,
                                        int value) const;
    [[nodiscard]] IoStatus WriteBool(std::string_view section, std::string_view key,
                                     bool value) const;
    [[nodiscard]] IoStatus EraseSection(std::string_view section) const;
    [[nodiscard]] IoStatus DeleteKey(std::string_view section, std::string_view key) const;

    // Several changes in one parse and one atomic write; `edit` changes the document.
    template <typename Edit>
    [[nodiscard]] IoStatus Update(Edit&& edit) const {
        IniDocument document;
        if (IoStatus loaded = IniDocument::TryLoad(path_, document); !loaded) return loaded;
        const std::uint64_t before = document.ChangeCount();
        edit(document);
        if (document.ChangeCount() == before) return IoStatus::Success();
        return document.Save(path_);
    }

private:
    std::filesystem::path path_;
};

}  // namespace quillot
