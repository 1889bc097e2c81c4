/*
 * Stores computed mismatches by position, with all bits set meaning not computed yet. A reset
 * clears the entries and, for the windowed forms, places the window around a start position; it
 * has to come before the first lookup, since the index depends on that origin.
 */
#include "tools/pattern/MismatchCache.h"

#include <cstring>

#include "tools/pattern/GeoSearchBasicTools.h"
#include "vxworks/console.h"

namespace lmsx {

// The buffer is borrowed and still holds old contents until reset, and it must have room for w * h
// words.
MismatchCache2D::MismatchCache2D(int32_t w, int32_t h, GeoSearchBasicTools& tools)
    : width(w), height(h), size(w * h), data(reinterpret_cast<uint32_t*>(tools.scratch()))
{
}

void MismatchCache2D::printCache() const
{
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            // Only the low 13 bits are printed, so an entry not computed shows as 8191.
            conPrintf("%04d ", data[r * width + c] & 0x1FFF);
        }
        conPrintf("\n");
    }
}

void FullMismatchCache2D::reset(int32_t, int32_t)
{
    // Filling bytes with 0xFF makes every 32-bit entry equal MISMATCH_NOT_COMPUTED.
    std::memset(data, 0xFF, static_cast<size_t>(size) * sizeof(uint32_t));
}

void WindowMismatchCache2D::reset(int32_t x, int32_t y)
{
    std::memset(data, 0xFF, static_cast<size_t>(size) * sizeof(uint32_t));
    // A width of 21 puts the origin 10 to the left: x = 100 covers 90 to 110.
    originX = x - (width >> 1);
    originY = y - (height >> 1);
}

MismatchCache3D::MismatchCache3D() : storage(static_cast<size_t>(DIM * DIM * DIM), MISMATCH_NOT_COMPUTED)
{
    data = storage.data();
}

void MismatchCache3D::reset(int32_t x, int32_t y, int32_t angle, int32_t step)
{
    std::memset(data, 0xFF, static_cast<size_t>(size) * sizeof(uint32_t));
    // A step of 0 would divide by zero here and in every index calculation. The step is set before
    // the angle origin, which uses it: angle 450 with step 15 is index 30, and the window covers
    // 20 to 40.
    angleStep = step != 0 ? step : 1;
    originX = x - HALF_DIM;
    originY = y - HALF_DIM;
    originAngleIndex = angle / angleStep - HALF_DIM;
}

bool MismatchCache3D::isInBounds(int32_t x, int32_t y, int32_t angle) const
{
    const int32_t a = angle / angleStep - originAngleIndex;
    return x - originX >= 0 && x - originX < DIM && y - originY >= 0 && y - originY < DIM && a >= 0 && a < DIM;
}

// Meant for positions inside the window; on its outer layer some neighbours have no entry.
bool MismatchCache3D::isOnBoundary(int32_t x, int32_t y, int32_t angle) const
{
    const int32_t a = angle / angleStep - originAngleIndex;
    const int32_t dx = x - originX;
    const int32_t dy = y - originY;
    return dx == 0 || dx == DIM - 1 || dy == 0 || dy == DIM - 1 || a == 0 || a == DIM - 1;
}

void MismatchCache3D::printCache() const
{
    for (int32_t p = 0; p < DIM; ++p) {
        for (int32_t r = 0; r < DIM; ++r) {
            for (int32_t c = 0; c < DIM; ++c) {
                const uint32_t v = data[p * DIM * DIM + r * DIM + c];
                if (v == MISMATCH_NOT_COMPUTED) {
                    conPrintf("----- ");
                } else {
                    conPrintf("%05d ", v);
                }
            }
            conPrintf("\n");
        }
        conPrintf("\n");
    }
    conPrintf("\n");
}

}  // namespace lmsx
