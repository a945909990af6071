#include "core/IniFile.h"

namespace quillot {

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

}  // namespace quillot
