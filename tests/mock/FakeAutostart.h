#pragma once

// The start-at-login switch in memory; no test writes the real autostart entry.

#include <string>

#include "platform/Autostart.h"

namespace quillot {

// Keeps the switch in memory; for tests.
class FakeAutostart final : public Autostart {
public:
    bool isEnabled() const override { return enabled; }
    [[nodiscard]] IoStatus setEnabled(bool on) override {
        ++writes;
        if (!failWith.empty()) return IoStatus::failure(failWith);
        enabled = on;
        return IoStatus::success();
    }
    bool enabled = false;
    int writes = 0;
    std::string failWith;  // non-empty: every write fails with this text
};

}  // namespace quillot
