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
#include "core/FileLock.h"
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
    // The file's lock is held from the read to the rename, so a change another
    // writer made meanwhile is never written over.
    template <typename Edit>
    [[nodiscard]] IoStatus Update(Edit&& edit) const {
        const DataFileLock lock(path_);
        IniDocument document;
        if (IoStatus loaded = IniDocument::TryLoad(path_, document); !loaded) return loaded;
        const std::uint64_t before = document.ChangeCount();
        edit(document);
        if (document.ChangeCount() == before) return IoStatus::Success();
        return document.Save(path_);
    }

    // Update of one reminder's section that must already be there: when another
    // writer has erased it, nothing is written (no section is made up from a few
    // keys) and the status says so.
    template <typename Edit>
    [[nodiscard]] IoStatus UpdateExisting(std::string_view section, Edit&& edit) const {
        bool gone = false;
        IoStatus status = Update([&](IniDocument& document) {
            gone = !document.HasSection(section);
            if (!gone) edit(document);
        });
        if (status && gone) return IoStatus::SectionGone();
        return status;
    }

private:
    std::filesystem::path path_;
};

}  // namespace quillot
