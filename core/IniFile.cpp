/*
 * Reads load the document afresh from `path_` and let it answer, so nothing is cached between
 * calls and an unreadable file gives the caller's defaults or an empty list. Writes go through
 * `update`, which holds the file's lock, and return its status. The integer and bool writers only
 * format their value and pass it to `writeString`.
 */
#include "core/IniFile.h"

namespace quillot {

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    return IniDocument::load(path_).readString(section, key, defaultValue);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
    return IniDocument::load(path_).readInteger(section, key, defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return IniDocument::load(path_).readBool(section, key, defaultValue);
}

std::vector<std::string> IniFile::readSections() const {
    return IniDocument::load(path_).sectionNames();
}

std::vector<std::string> IniFile::readSection(std::string_view section) const {
    return IniDocument::load(path_).keyNames(section);
}

IoStatus IniFile::writeString(std::string_view section, std::string_view key,
                              std::string_view value) const {
    // The document silently ignores a write under such a name, which `update` would report as
    // success, so the name is refused before the file is locked.
    if (!IniDocument::isValidKeyName(key)) {
        return IoStatus::failure("invalid key name \"" + std::string(key) + "\"");
    }
    return update([&](IniDocument& document) { document.writeString(section, key, value); });
}

IoStatus IniFile::writeInteger(std::string_view section, std::string_view key, int value) const {
    return writeString(section, key, std::to_string(value));
}

IoStatus IniFile::writeBool(std::string_view section, std::string_view key, bool value) const {
    // A digit, because `readBool` reads the value as an integer.
    return writeString(section, key, value ? "1" : "0");
}

IoStatus IniFile::eraseSection(std::string_view section) const {
    return update([&](IniDocument& document) { document.eraseSection(section); });
}

IoStatus IniFile::deleteKey(std::string_view section, std::string_view key) const {
    return update([&](IniDocument& document) { document.deleteKey(section, key); });
}

}  // namespace quillot
