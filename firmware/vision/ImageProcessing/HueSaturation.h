#pragma once
// Internal: the integer hue and saturation of an RGB pixel, written without
// branches so that the per-pixel loops vectorise (computeHueAndSaturation is
// the public face), and the same for runs of pixels in versions for the
// instruction sets of the processor.
#include <cstdint>
#include <vector>

#include "vision/Utility/KernelVersions.h"
#include "vision/Utility/PixelLoops.h"

namespace lmsx::detail {

// n / d truncated towards zero for |n| < 2^24 and 1 <= d <= 255. The double
// quotient is within a relative 2^-53 of the exact one, while a fraction
// just below a whole number stays at least 1 / d away from it: truncating
// the double gives the integer quotient exactly.
LMSX_INLINE int32_t divideSmall(int32_t n, int32_t d)
{
    return static_cast<int32_t>(static_cast<double>(n) / static_cast<double>(d));
}

// Hue in whole degrees (thousandths rounded, 360 wrapping to 0, 0 for
// greys) and saturation 100 - 100 min / max (0 for black). The channel
// cases are chosen with all-ones / all-zeros masks rather than branches or
// conditional expressions, which the vectoriser would not convert.
LMSX_INLINE void hueAndSaturation(int32_t r, int32_t g, int32_t b, int32_t& hue, int32_t& saturation)
{
    int32_t maximum = r > g ? r : g;
    maximum = maximum > b ? maximum : b;
    int32_t minimum = r < g ? r : g;
    minimum = minimum < b ? minimum : b;
    // Red is tested first, then green.
    const int32_t redMax = -static_cast<int32_t>(maximum == r);
    const int32_t greenMax = ~redMax & -static_cast<int32_t>(maximum == g);
    const int32_t blueMax = ~redMax & ~greenMax;
    const int32_t difference = (redMax & (g - b)) | (greenMax & (b - r)) | (blueMax & (r - g));
    const int32_t base = (redMax & -static_cast<int32_t>(g < b) & 360000) | (greenMax & 120000) | (blueMax & 240000);
    // The divisors are kept at least 1; a grey has difference 0 and base 0.
    const int32_t spread = maximum - minimum;
    const int32_t hueQuotient = divideSmall(difference * 60000, spread > 1 ? spread : 1);
    const int32_t saturationQuotient = divideSmall(minimum * 100, maximum > 1 ? maximum : 1);
    const int32_t rounded = (hueQuotient + base + 500) / 1000;
    hue = rounded & -static_cast<int32_t>(rounded != 360);
    saturation = (100 - saturationQuotient) & -static_cast<int32_t>(maximum != 0);
}

// Hue and saturation of count packed RGB pixels (three bytes, red first),
// as hueAndSaturation gives them, with each channel's values added to
// sums (red, green, blue).
using HueSaturationKernel = void (*)(const unsigned char* rgb, int32_t count, uint16_t* hues,
                                     uint8_t* saturations, uint64_t sums[3]);

// The fastest version the running processor supports.
void hueSaturationRun(const unsigned char* rgb, int32_t count, uint16_t* hues, uint8_t* saturations,
                      uint64_t sums[3]);

using HueSaturationVersion = KernelVersion<HueSaturationKernel>;

// Every compiled version, the plain one first; for tests.
std::vector<HueSaturationVersion> hueSaturationVersions();

}  // namespace lmsx::detail
