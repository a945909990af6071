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

    const std::filesystem::path& path() const { return path_; }

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;
    std::vector<std::string> readSections() const;
    std::vector<std::string> readSection(std::string_view section) const;

    [[nodiscard]] IoStatus writeString(std::string_view section, std::string_view key,
                                       std::string_view value) const;
    [[nodiscard]] IoStatus writeInteger(std::string_view section, std::string_view key,
                                        int value) const;
    [[nodiscard]] IoStatus writeBool(std::string_view section, std::string_view key,
                                     bool value) const;
    [[nodiscard]] IoStatus eraseSection(std::string_view section) const;
    [[nodiscard]] IoStatus deleteKey(std::string_view section, std::string_view key) const;

    // Several changes in one parse and one atomic write; `edit` changes the document.
    // The file's lock is held from the read to the rename, so a change another
    // writer made meanwhile is never written over.
    template <typename Edit>
    [[nodiscard]] IoStatus update(Edit&& edit) const {
        const DataFileLock lock(path_);
        IniDocument document;
        if (IoStatus loaded = IniDocument::tryLoad(path_, document); !loaded) return loaded;
        const std::uint64_t before = document.changeCount();
        edit(document);
        if (document.changeCount() == before) return IoStatus::success();
        return document.save(path_);
    }

    // Update of what must still be in the file as it was, such as one reminder's
    // section: when `present` says another writer has erased or replaced it, nothing
    // is written (no section is made up from a few keys) and the status says so.
    template <typename Present, typename Edit>
    [[nodiscard]] IoStatus updateIf(Present&& present, Edit&& edit) const {
        bool gone = false;
        IoStatus status = update([&](IniDocument& document) {
            gone = !present(static_cast<const IniDocument&>(document));
            if (!gone) edit(document);
        });
        if (status && gone) return IoStatus::goneFromFile();
        return status;
    }

private:
    std::filesystem::path path_;
};

}  // namespace quillot
