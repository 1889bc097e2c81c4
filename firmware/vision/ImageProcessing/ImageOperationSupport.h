#pragma once
// Internal helpers of the image operations: readying a caller's target image
// and walking the parts of a region's masked segments that lie in an image.
#include <algorithm>
#include <cstdint>

#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx::detail {

// True when the target has (or, owning its pixels, now has) the size w x h.
// A borrowed target of another size gets the resize warning and false.
template <class T>
bool takeTargetImage(Image<T>& target, int32_t w, int32_t h)
{
    if (prepareTargetImage(target, w, h))
        return true;
    target.resize(w, h);  // prints the borrowed-image warning
    return false;
}

// visit(row, from, to) for every masked segment of the region clipped to the
// columns minX..maxX and the rows minY..maxY (inclusive), skipping segments
// that vanish. Computes the segments first when they are stale.
template <class Visit>
void forEachClippedRun(const AreaROI& roi, int32_t minX, int32_t maxX, int32_t minY, int32_t maxY, Visit visit)
{
    for (const ROISegment& s : roi.getMaskedSegments()) {
        if (s.row < minY || s.row > maxY)
            continue;
        const int32_t from = std::max(s.fromColumn, minX);
        const int32_t to = std::min(s.toColumn, maxX);
        if (from <= to)
            visit(s.row, from, to);
    }
}

}  // namespace lmsx::detail
