/*
 * Trims and repairs names before they are hashed and compared.
 */
#include "core/IniNameIndex.h"

#include "core/Text.h"

namespace quillot::detail {

std::string_view CutAtLineBreak(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') return text.substr(0, i);
    }
    return text;
}

std::string_view NormalizeName(std::string_view name, std::string& storage) {
    const std::string_view trimmed = TrimSpacesAndTabs(CutAtLineBreak(name));
    // A valid name is returned as a view of the caller's text, which must outlive it.
    if (IsValidUtf8(trimmed)) return trimmed;
    storage = ToValidUtf8(trimmed);
    return storage;
}

}  // namespace quillot::detail
