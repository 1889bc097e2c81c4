#pragma once
// Edge pixels as the edge filters produce them: EdgePoint carries the Sobel
// gradient (and caches its angle), SimpleEdgePoint the direction code that
// the direction-based thinning stores.
#include <cstdint>

#include "vision/ImageProcessing/ROI/ROISegment.h"

namespace lmsx {

class EdgePoint {
public:
    // Gradient (0, 0), angle cached as 0.
    EdgePoint(int32_t px, int32_t py);
    explicit EdgePoint(const ImagePoint& p);
    // Angle not cached: the first getGradientAngle computes it.
    EdgePoint(int32_t px, int32_t py, int32_t gradientX, int32_t gradientY);

    // Stores the gradient and forgets the cached angle.
    void setDeltas(int32_t gradientX, int32_t gradientY);
    // atan2(dy, dx) in radians (computed in double, kept as float), cached
    // after the first call.
    float getGradientAngle() const;
    // sqrt(dx^2 + dy^2) / 4: a Sobel gradient's length in grey levels per pixel.
    float getEdgeStrength() const;
    // dx^2 + dy^2.
    uint32_t getEdgeStrengthSquared() const;

    int32_t x;
    int32_t y;
    int32_t dx;
    int32_t dy;
    mutable int32_t angleCached;
    mutable float angle;
};

// Orders edge points by gradient angle.
bool gradientLesser(const EdgePoint& a, const EdgePoint& b);

// A pixel position and the direction code of the thinning (a 1/256-turn
// byte held in 32 bits), carried unchanged by the segment finder.
struct SimpleEdgePoint {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t direction = 0;
};

}  // namespace lmsx
