#pragma once
// An upright rectangle as the script bindings hand a tool its region.
#include <cstdint>

#include "runtime/rootwork/ROIData.h"

namespace lmsx {
namespace inspection_test_support {

// A new region over a width x height field of view; corners inclusive, the
// pivot at the centre. The caller (or the tool it is given to) owns it.
inline ROIData* rectangleRegion(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                                int32_t bottom)
{
    auto* region = new ROIData(tagRECT{0, 0, width, height});
    ROIData::RECTANGLE rectangle;
    rectangle.left = left;
    rectangle.top = top;
    rectangle.right = right;
    rectangle.bottom = bottom;
    rectangle.pivot_x = static_cast<float>(left + right) / 2.0f;
    rectangle.pivot_y = static_cast<float>(top + bottom) / 2.0f;
    region->SetROI(&rectangle);
    return region;
}

}  // namespace inspection_test_support
}  // namespace lmsx
