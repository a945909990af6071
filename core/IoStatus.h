#pragma once

#include <string>
#include <utility>

namespace quillot {

// The outcome of a write. A failed write leaves the old file whole.
struct IoStatus {
    bool ok = true;
    std::string error;  // what the operating system said, for the user's message

    explicit operator bool() const { return ok; }
    static IoStatus Success() { return {}; }
    static IoStatus Failure(std::string message) { return {false, std::move(message)}; }
};

}  // namespace quillot
