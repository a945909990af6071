#pragma once

// Counts power-off requests; no test powers the machine off.

#include "platform/PowerOff.h"

namespace quillot {

// Counts requests instead of powering anything off.
class FakePowerOff final : public PowerOff {
public:
    bool powerOffNow() override {
        ++calls;
        return result;
    }
    int calls = 0;
    bool result = true;
};

}  // namespace quillot
