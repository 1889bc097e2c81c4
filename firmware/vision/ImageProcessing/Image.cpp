/*
 * Holds the dimension check and console warnings shared by all Image<T> instantiations.
 */
#include "vision/ImageProcessing/Image.h"

#include "vxworks/console.h"

namespace lmsx::detail {

int64_t imagePixelCount(int64_t w, int64_t h)
{
    if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX)
        return -1;
    // Cannot overflow, as both factors fit 31 bits. 65535 x 65537 gives 4294967295 and passes;
    // 65536 x 65536 is one more and gives -1.
    const int64_t count = w * h;
    return count > static_cast<int64_t>(UINT32_MAX) ? -1 : count;
}

void warnResizeBorrowed()
{
    conPrintf("WARNING: Image::resize called on an image that doesn't own its own pixels.\n");
}

void warnRedimensionTooBig()
{
    conPrintf("WARNING: Image::redimension called with dimensions that are too big.  Doing nothing.\n");
}

void warnInvalidDimensions(int64_t w, int64_t h)
{
    conPrintf("WARNING: Image dimensions %lld x %lld are not valid.\n", static_cast<long long>(w),
              static_cast<long long>(h));
}

}  // namespace lmsx::detail
