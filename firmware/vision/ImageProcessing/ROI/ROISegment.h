#pragma once
// The plain records of the region classes.
#include <cstdint>

namespace lmsx {

// One run of pixels in one image row, both columns inclusive
// (fromColumn <= toColumn). A run may lie partly outside an image; readers clip.
struct ROISegment {
    int32_t row = 0;
    int32_t fromColumn = 0;
    int32_t toColumn = 0;

    // Console line "ROISegment: row R from column F to column T".
    void printSummary() const;
};

// Integer box of a region. Whether right and bottom are inclusive is each
// shape's own convention (see the shape's header).
struct BoundingBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A rectangle by its four corners, as the geometric search takes one.
struct RECT_ROI {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A pixel: x the column, y the row.
struct ImagePoint {
    int32_t x = 0;
    int32_t y = 0;
};

inline bool operator==(const ROISegment& a, const ROISegment& b)
{
    return a.row == b.row && a.fromColumn == b.fromColumn && a.toColumn == b.toColumn;
}
inline bool operator==(const BoundingBox& a, const BoundingBox& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const ImagePoint& a, const ImagePoint& b)
{
    return a.x == b.x && a.y == b.y;
}

}  // namespace lmsx
