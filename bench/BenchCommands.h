#pragma once
// Commands the benchmarks post to the tasks they bring up.
#include <cstdint>

#include "messaging/CMF_Command_VAR.h"

namespace lmsx::bench {

// A new command with one value: 16 bits for VT_UI2, else 32 bits.
inline CMF_Command_VAR* valueCommand(uint32_t id, uint16_t tag, uint32_t value)
{
    CMF_Variant variant;
    variant.tag = tag;
    if (tag == VT_UI2) {
        variant.value.u16 = static_cast<uint16_t>(value);
    } else {
        variant.value.u32 = value;
    }
    return new CMF_Command_VAR(id, variant);
}

}  // namespace lmsx::bench
