#pragma once
// The hardware platforms of the product descriptors: which board, and so
// which board object, LED layout and I/O bit layout, the firmware runs on.
#include <cstdint>

namespace lmsx {

enum LMSX_PLATFORM_TYPE : int32_t {
    LMSX_INVALID_PLATFORM = 0,
    LMSX_R7_PLATFORM = 1,
    LMSX_R8_PLATFORM = 2,
    LMSX_KESTREL_PLATFORM = 3,
};

// The R7 board's FPGA, imager drivers and discrete I/O work as the R8
// board's; only its configuration image is its own (the board object).
constexpr bool usesR8Fpga(LMSX_PLATFORM_TYPE platform)
{
    return platform == LMSX_R8_PLATFORM || platform == LMSX_R7_PLATFORM;
}

}  // namespace lmsx
