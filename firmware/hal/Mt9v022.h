#pragma once
// The Micron MT9V022 as both lines' drivers program it: its set-up
// sequence, the gain code and the exposure in rows of a head's timing.
#include <cstdint>

namespace lmsx::mt9v022 {

struct RegisterValue {
    unsigned int reg;
    unsigned int value;
};

constexpr unsigned int kWindowHeight = 0x03;
constexpr unsigned int kWindowWidth = 0x04;
constexpr unsigned int kHorizontalBlanking = 0x05;
constexpr unsigned int kExposureRows = 0x0B;
constexpr unsigned int kGain = 0x35;
constexpr unsigned int kRowClocks = 800;  // width + blanking
constexpr unsigned int kMinRows = 3;
constexpr unsigned int kMaxRows = 0x7FFF;

// The fixed set-up, in the order it is written.
constexpr RegisterValue kInitialisation[] = {
    {0x07, 0x0398}, {0x0F, 0x0011}, {0x10, 0x0040}, {0x15, 0xFF32}, {0x20, 0x03D5}, {0x21, 0x0020}, {0x47, 0x8081},
    {0x48, 0x0078}, {0x68, 0xD7D6}, {0x69, 0x292F}, {0x6A, 0x1150}, {0x6B, 0x9020}, {0x70, 0x0014}, {0x73, 0x02F7},
    {0xAF, 0x0000}, {0xBA, 0x0010}, {0xBC, 0x0039}, {0xC1, 0x0165}, {0xC2, 0x0840},
};

inline unsigned int gainCode(unsigned int gain) { return gain * 48 / 100 + 16; }

// Exposure of n rows: n x row time + offset, truncated to microseconds (single
// precision).
inline unsigned int exposureOfRows(unsigned int rows, float rowTime, float offset)
{
    return static_cast<unsigned int>(static_cast<float>(rows) * rowTime + offset);
}

// The rows nearest a time, clamped to kMinRows..kMaxRows; clamped tells.
inline unsigned int exposureRows(unsigned int us, float rowTime, float offset, bool& clamped)
{
    const float time = static_cast<float>(us);
    int64_t rows = 0;
    if (time > offset) {
        rows = static_cast<int64_t>((time - offset + rowTime / 2) / rowTime);
    }
    clamped = rows < kMinRows || rows > kMaxRows;
    return static_cast<unsigned int>(rows < kMinRows ? kMinRows : rows > kMaxRows ? kMaxRows : rows);
}

}  // namespace lmsx::mt9v022
