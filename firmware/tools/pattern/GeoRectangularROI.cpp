/*
 * Keeps a pixel rectangle with inclusive corners and carries it between images, either shifted to
 * a found pose or halved for a decimated level. Every change of the corners ends in recompute,
 * which derives width, height and pixel count from them. Both moves pair an even left column with
 * an odd right one, so the width stays even.
 */
#include <cmath>

#include "tools/pattern/GeoSearchRecords.h"
#include "tools/pattern/SinCosLookupTable.h"
#include "vxworks/console.h"

namespace lmsx {

void GeoRectangularROI::initialize(uint32_t l, uint32_t t, uint32_t r, uint32_t b)
{
    left = l;
    top = t;
    right = r;
    bottom = b;
    recompute();
}

void GeoRectangularROI::recompute()
{
    width = right - left + 1;
    height = bottom - top + 1;
    pixels = width * height;
}

// Only the centre is rotated about the origin; the box is then shifted to it, keeping its size and
// staying upright. When this returns false the corners are unchanged.
bool GeoRectangularROI::applyRotationAndTranslation(const TY_TRANS_ROT_DATA* t, TransformMode mode,
                                                    uint32_t imageWidth, uint32_t imageHeight)
{
    const SinCosLookupTable* table = SinCosLookupTable::getInstance();
    // The table is indexed in tenths of a degree and the fraction is cut off: 12.34 degrees gives
    // -123.
    const auto index = static_cast<int32_t>(-static_cast<double>(t->rotation_in_degrees) * 10.0);
    const int32_t s = table->sin(index);
    const int32_t c = table->cos(index);
    const uint32_t cx = (left + right + 1) >> 1;
    const uint32_t cy = (top + bottom + 1) >> 1;
    const auto dx = static_cast<int32_t>(static_cast<double>(cx) + t->translation_x - t->rotation_origin_x);
    const auto dy = static_cast<int32_t>(static_cast<double>(cy) + t->translation_y - t->rotation_origin_y);
    const int32_t shiftX = ((dx * c + dy * s) >> SinCosLookupTable::SHIFT) +
                           static_cast<int32_t>(t->rotation_origin_x) - static_cast<int32_t>(cx);
    const int32_t shiftY = ((-dx * s + dy * c) >> SinCosLookupTable::SHIFT) +
                           static_cast<int32_t>(t->rotation_origin_y) - static_cast<int32_t>(cy);
    int64_t l = static_cast<int64_t>(left) + shiftX;
    int64_t tp = static_cast<int64_t>(top) + shiftY;
    int64_t r = static_cast<int64_t>(right) + shiftX;
    int64_t b = static_cast<int64_t>(bottom) + shiftY;
    const auto w = static_cast<int64_t>(imageWidth);
    const auto h = static_cast<int64_t>(imageHeight);
    if (l >= w || tp >= h || r < 0 || b < 0) {
        return false;
    }
    if (l < 0 || tp < 0 || r >= w || b >= h) {
        if (mode == REJECT) {
            return false;
        }
        l = l < 0 ? 0 : l;
        tp = tp < 0 ? 0 : tp;
        r = r >= w ? w - 1 : r;
        b = b >= h ? h - 1 : b;
    }
    // Columns 5 to 10 become 4 to 11. In the last column of an odd-width image the right side
    // steps inward instead.
    if ((l & 1) != 0) {
        --l;
    }
    if ((r & 1) == 0) {
        r = r + 1 < w ? r + 1 : r - 1;
    }
    initialize(static_cast<uint32_t>(l), static_cast<uint32_t>(tp), static_cast<uint32_t>(r),
               static_cast<uint32_t>(b));
    return true;
}

void GeoRectangularROI::decimateFrom(const GeoRectangularROI& below, uint32_t imageWidth, uint32_t imageHeight)
{
    left = (below.left >> 1) & ~1u;
    right = ((below.right >> 1) & ~1u) + 1;
    top = below.top >> 1;
    // Rounding up can pass the last row: 479 gives 240, which a 240-row image clamps to 239.
    bottom = (below.bottom + 1) >> 1;
    forceInsideFOV(imageWidth, imageHeight);
    // Clamping to an odd image width leaves right even, so the width needs recomputing after this
    // step.
    if ((right & 1) == 0) {
        --right;
    }
    recompute();
}

// Left and top are not clamped, so they must already lie inside; both image sizes must be at least
// 1.
void GeoRectangularROI::forceInsideFOV(uint32_t imageWidth, uint32_t imageHeight)
{
    if (right >= imageWidth) {
        right = imageWidth - 1;
    }
    if (bottom >= imageHeight) {
        bottom = imageHeight - 1;
    }
    recompute();
}

void GeoRectangularROI::printSummary() const
{
    conPrintf("start: (x=%04d, y=%04d), end: (x=%04d, y=%04d), ", left, top, right, bottom);
    conPrintf("dimensions: (%04d x %04d), pixels: %07d \n", width, height, pixels);
}

}  // namespace lmsx
