#pragma once
// Integer pixel rectangles, points and sizes of the acquisition code, and the
// free functions on them. A tagRECT's four edges are inclusive: it covers the
// columns left..right and the rows top..bottom, so {0, 0, 0, 0} is one pixel
// and a rectangle is valid when its width and height are both positive.
//
// The arithmetic is the sensor's 32-bit signed arithmetic: sums and products
// wrap at 32 bits (the area of a rectangle with two negative extents is
// positive), which is why INTERSECT_RECT's area alone never tells whether two
// rectangles overlap: test the clipped rectangle with IS_RECT_VALID.
#include <cstdint>

#include "messaging/TagRect.h"

namespace lmsx {

struct tagPOINT {
    int32_t x = 0;
    int32_t y = 0;
};

struct tagSIZE {
    int32_t cx = 0;  // horizontal extent
    int32_t cy = 0;  // vertical extent
};

namespace rect_detail {
// a + b and a * b as the 32-bit processor computes them (wrapping).
inline int32_t add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t mul32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
}  // namespace rect_detail

// right - left + 1 and bottom - top + 1.
inline int32_t GET_RECT_WDT(const tagRECT& r) { return rect_detail::add32(rect_detail::sub32(r.right, r.left), 1); }
inline int32_t GET_RECT_HGT(const tagRECT& r) { return rect_detail::add32(rect_detail::sub32(r.bottom, r.top), 1); }

// Width x height as a 32-bit product: two negative extents give a positive area.
inline int32_t GET_RECT_AREA(const tagRECT& r) { return rect_detail::mul32(GET_RECT_WDT(r), GET_RECT_HGT(r)); }

inline bool IS_RECT_VALID(const tagRECT& r) { return GET_RECT_WDT(r) > 0 && GET_RECT_HGT(r) > 0; }

// Both valid and inner inside outer (edges may coincide).
inline bool IS_RECT_CONTAINED(const tagRECT& inner, const tagRECT& outer)
{
    return IS_RECT_VALID(inner) && inner.top >= outer.top && inner.left >= outer.left && inner.right <= outer.right &&
           inner.bottom <= outer.bottom && IS_RECT_VALID(outer);
}

// True on the rectangle's edges too; false for every point of an invalid rectangle.
inline bool IS_POINT_CONTAINED(const tagPOINT& p, const tagRECT& r)
{
    return p.y >= r.top && p.x >= r.left && p.x <= r.right && p.y <= r.bottom && IS_RECT_VALID(r);
}

// Clips a to b in place (neither is tested) and returns the clipped a's
// GET_RECT_AREA, which is positive for some disjoint pairs.
inline int32_t INTERSECT_RECT(tagRECT& a, const tagRECT& b)
{
    a.top = a.top > b.top ? a.top : b.top;
    a.left = a.left > b.left ? a.left : b.left;
    a.right = a.right < b.right ? a.right : b.right;
    a.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return GET_RECT_AREA(a);
}

// Stores the four edges; returns whether the rectangle is valid.
inline bool SETUP_RECT(tagRECT& r, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    r = tagRECT{left, top, right, bottom};
    return IS_RECT_VALID(r);
}

// The width x height rectangle whose top-left pixel is origin.
inline bool SETUP_RECT(tagRECT& r, const tagPOINT& origin, int32_t width, int32_t height)
{
    using namespace rect_detail;
    return SETUP_RECT(r, origin.x, origin.y, sub32(add32(origin.x, width), 1), sub32(add32(origin.y, height), 1));
}

inline bool MOVE_RECT(tagRECT& r, int32_t dx, int32_t dy)
{
    using namespace rect_detail;
    return SETUP_RECT(r, add32(r.left, dx), add32(r.top, dy), add32(r.right, dx), add32(r.bottom, dy));
}

// Grows every side by dx columns or dy rows (negative values shrink it).
inline bool INFLATE_RECT(tagRECT& r, int32_t dx, int32_t dy)
{
    using namespace rect_detail;
    return SETUP_RECT(r, sub32(r.left, dx), sub32(r.top, dy), add32(r.right, dx), add32(r.bottom, dy));
}

inline bool DEFLATE_RECT(tagRECT& r, int32_t dx, int32_t dy)
{
    return INFLATE_RECT(r, rect_detail::sub32(0, dx), rect_detail::sub32(0, dy));
}

inline int32_t SETUP_SIZE(tagSIZE& s, int32_t cx, int32_t cy)
{
    s = tagSIZE{cx, cy};
    return 1;
}

inline int32_t SETUP_POINT(tagPOINT& p, int32_t x, int32_t y)
{
    p = tagPOINT{x, y};
    return 1;
}

inline int32_t MOVE_POINT(tagPOINT& p, int32_t dx, int32_t dy)
{
    p = tagPOINT{rect_detail::add32(p.x, dx), rect_detail::add32(p.y, dy)};
    return 1;
}

}  // namespace lmsx
