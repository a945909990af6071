#pragma once

#include <string>
#include <utility>

namespace quillot {

// The outcome of a read or a write of the data file. A failed write leaves the old
// file whole.
struct IoStatus {
    bool ok = true;
    std::string error;  // what the operating system said
    int code = 0;       // its errno, when known
    // The reminder's section is no longer in the file (another writer erased it):
    // nothing was written, so no section was made up for it.
    bool sectionGone = false;

    explicit operator bool() const { return ok; }
    static IoStatus success() { return {}; }
    static IoStatus failure(std::string message, int code = 0) {
        return {false, std::move(message), code, false};
    }
    static IoStatus goneFromFile() { return {false, "section no longer in the file", 0, true}; }
};

}  // namespace quillot
