#pragma once
// A rotated rectangle: centre, extents and an angle in radians. Its setters
// keep the extents non-negative and the angle in [0, kFullTurn). The
// segment-span regions decompose tiles into row spans, and the raster
// rotation sizes its result with one. A plain value.
#include <cstdint>

#include "acquisition/PlanarPOINT.h"
#include "acquisition/RectFunctions.h"

namespace lmsx {

class PlanarTILE {
public:
    // The firmware's twelve-digit turn and half turn (not full-precision pi).
    static constexpr double kFullTurn = 6.28318530718;
    static constexpr double kHalfTurn = 3.14159265359;

    PlanarTILE() : PlanarTILE(0.0, 0.0, 0.0, 0.0, 0.0) {}
    PlanarTILE(double cx, double cy, double width, double height, double angle) { setup(cx, cy, width, height, angle); }
    PlanarTILE(const PlanarTILE& other) { copyFrom(other); }
    PlanarTILE& operator=(const PlanarTILE& other)
    {
        copyFrom(other);
        return *this;
    }

    int32_t copyFrom(const PlanarTILE& other) { return setup(other.cx_, other.cy_, other.w_, other.h_, other.angle_); }
    int32_t setup(double cx, double cy, double width, double height, double angle)
    {
        set_Center(cx, cy);
        set_Extents(width, height);
        set_Angle(angle);
        return 1;
    }
    // The tile whose corners lie on the rectangle's outer pixel edges:
    // centre ((left + right) / 2, (top + bottom) / 2), extents
    // GET_RECT_WDT x GET_RECT_HGT, angle 0, stored as they are (a rectangle
    // with negative extents keeps them). True when both extents are positive.
    // The second argument has no effect.
    bool setup(const tagRECT& r, int32_t unused);
    int32_t slide(double dx, double dy)
    {
        cx_ += dx;
        cy_ += dy;
        return 1;
    }
    int32_t scale(double sx, double sy) { return set_Extents(w_ * sx, h_ * sy); }
    int32_t rotate(double da) { return set_Angle(angle_ + da); }
    int32_t set_Center(double cx, double cy)
    {
        cx_ = cx;
        cy_ = cy;
        return 1;
    }
    // Stores the absolute values.
    int32_t set_Extents(double width, double height);
    // Stores the angle brought into [0, kFullTurn) by whole kFullTurn steps;
    // an infinite angle becomes 0 (NaN is kept, and counts as untilted).
    int32_t set_Angle(double angle);

    double get_Area() const { return w_ * h_; }
    double get_Angle() const { return angle_; }
    double get_Height() const { return h_; }
    double get_Width() const { return w_; }
    double get_MidY() const { return cy_; }
    double get_MidX() const { return cx_; }
    bool isTilted() const { return angle_ > 1e-12; }

    // Writes the four corners (-hw, +hh), (+hw, +hh), (+hw, -hh), (-hw, -hh)
    // about the centre, turned by the angle, and, when ordered is not null,
    // the same four starting with the greatest y and following the corner
    // order, so that ordered[0] has the greatest y, [1] the greatest x, [2]
    // the least y and [3] the least x. Returns 0 (writing nothing) when
    // corners is null, else 1.
    int32_t get_Corners(PlanarPOINT* corners, PlanarPOINT* ordered) const;

private:
    double cx_;
    double cy_;
    double w_;
    double h_;
    double angle_;
};

}  // namespace lmsx
