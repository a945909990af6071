#pragma once

// The release number that `--version` prints; the package and the AppStream release entry
// carry the same number (a test compares them).
#include <string_view>

namespace quillot {

inline constexpr std::string_view kQuillotVersion = "1.1.0";

}  // namespace quillot
