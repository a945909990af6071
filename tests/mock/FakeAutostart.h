#pragma once

// The start-at-login switch in memory; no test writes the real autostart entry.

#include <string>

#include "platform/Autostart.h"

namespace quillot {

// Keeps the switch in memory; for tests.
class FakeAutostart final : public Autostart {
public:
    bool IsEnabled() const override { return Enabled; }
    [[nodiscard]] IoStatus SetEnabled(bool on) override {
        ++Writes;
        if (!FailWith.empty()) return IoStatus::Failure(FailWith);
        Enabled = on;
        return IoStatus::Success();
    }
    bool Enabled = false;
    int Writes = 0;
    std::string FailWith;  // non-empty: every write fails with this text
};

}  // namespace quillot
