#pragma once
// A pixel of a synthetic scene with edges at sub-pixel positions.
#include <functional>

namespace lmsx {
namespace inspection_test_support {

// The share of the pixel's 4 x 4 sub-samples for which inside() holds,
// between dark and light.
inline unsigned char subPixelCoverage(int x, int y, const std::function<bool(double, double)>& inside, int dark,
                                      int light)
{
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            hits += inside(x + (sx + 0.5) / 4.0 - 0.5, y + (sy + 0.5) / 4.0 - 0.5) ? 1 : 0;
        }
    }
    return static_cast<unsigned char>(dark + ((light - dark) * hits + 8) / 16);
}

}  // namespace inspection_test_support
}  // namespace lmsx
