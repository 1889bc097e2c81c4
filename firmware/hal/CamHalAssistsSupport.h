#pragma once
// Helpers shared by the facade's engine assists (CamHalAssists*.cpp): the
// engine's operation codes and the fixed-point and size words it takes.
#include <cmath>
#include <cstdint>

#include "hal/CpApexTypes.h"

namespace lmsx::assists {

constexpr int kTopLevel = 6;
constexpr uint32_t kDecimationFlag = 0x04000000;
constexpr uint32_t kSdramFlag = 0x02000000;
constexpr uint32_t kOutputReady = 1u << 14;  // status_1: an engine output word waits

constexpr TY_IMAGE_PROCESSING kDecimate = 1;
constexpr TY_IMAGE_PROCESSING kFilter = 2;
constexpr TY_IMAGE_PROCESSING kComferr = 4;
constexpr TY_IMAGE_PROCESSING kRotate = 5;
constexpr TY_IMAGE_PROCESSING kRotatePattern = 7;
constexpr TY_IMAGE_PROCESSING kRegionStatistics = 9;
constexpr TY_IMAGE_PROCESSING kCorrelate = 10;
constexpr TY_IMAGE_PROCESSING kSobelPair = 11;
constexpr TY_IMAGE_PROCESSING kBayer = 12;

// An image size for the engine: width (even) from bit 11 up, height below 2048.
inline uint32_t lengthWord(uint32_t width, uint32_t height) { return ((width << 10) & ~0x7FFu) | height; }

// A coordinate in the engine's 14-bit fixed point, or false when it is not
// a number or does not fit bits bits unsigned (negative values never fit).
inline bool unsignedFixed(double value, int bits, uint32_t& fixed)
{
    const double scaled = value * 16384.0;
    if (!(scaled >= 0.0) || scaled >= static_cast<double>(1u << bits)) {
        return false;
    }
    fixed = static_cast<uint32_t>(scaled);
    return true;
}

// A step in 14-bit fixed point as the engine's two's-complement word; false
// when it does not fit 24 bits signed.
inline bool signedFixed(double value, int32_t& fixed)
{
    const double scaled = value * 16384.0;
    if (!(std::fabs(scaled) < static_cast<double>(1 << 23))) {
        return false;
    }
    fixed = static_cast<int32_t>(scaled);
    return true;
}

}  // namespace lmsx::assists
