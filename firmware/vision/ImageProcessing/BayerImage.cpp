#include "vision/ImageProcessing/BayerImage.h"

namespace lmsx {

BayerStartColor computeBayerColorOffset(BayerStartColor start, int32_t x, int32_t y)
{
    if (start < BAYER_GB || start > BAYER_GR)
        return start;
    // Parity of |x| and |y|; the low bit gives it for negative values too.
    int32_t colour = start;
    if ((x & 1) != 0)
        colour ^= 1;
    if ((y & 1) != 0)
        colour ^= 2;
    return static_cast<BayerStartColor>(colour);
}

}  // namespace lmsx
