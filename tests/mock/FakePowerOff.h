#pragma once

// Counts power-off requests; no test powers the machine off.

#include "platform/PowerOff.h"

namespace quillot {

// Counts requests instead of powering anything off.
class FakePowerOff final : public PowerOff {
public:
    bool PowerOffNow() override {
        ++Calls;
        return Result;
    }
    int Calls = 0;
    bool Result = true;
};

}  // namespace quillot
