/*
 * Holds an edge pixel with its gradient and derives angle and strength on request. A new gradient
 * marks the angle as stale and the next getGradientAngle computes it, so gradients should be
 * changed through setDeltas: writing dx or dy directly leaves an old angle in the cache.
 */
#include "vision/ImageProcessing/EdgePoint.h"

#include <cmath>

namespace lmsx {

EdgePoint::EdgePoint(int32_t px, int32_t py) : x(px), y(py), dx(0), dy(0), angleCached(1), angle(0.0f) {}

EdgePoint::EdgePoint(const ImagePoint& p) : EdgePoint(p.x, p.y) {}

EdgePoint::EdgePoint(int32_t px, int32_t py, int32_t gradientX, int32_t gradientY)
    : x(px), y(py), dx(gradientX), dy(gradientY), angleCached(0), angle(0.0f)
{
}

void EdgePoint::setDeltas(int32_t gradientX, int32_t gradientY)
{
    dx = gradientX;
    dy = gradientY;
    angleCached = 0;
}

float EdgePoint::getGradientAngle() const
{
    if (!angleCached) {
        angle = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
        angleCached = 1;
    }
    return angle;
}

float EdgePoint::getEdgeStrength() const
{
    const double gx = dx;
    const double gy = dy;
    // A gradient of (300, 400) has length 500 and strength 125.
    return static_cast<float>(std::sqrt(gx * gx + gy * gy) * 0.25);
}

uint32_t EdgePoint::getEdgeStrengthSquared() const
{
    const int64_t gx = dx;
    const int64_t gy = dy;
    // Squared in 64 bits and narrowed at the end; the largest Sobel gradient, (1020, 1020), gives
    // 2080800.
    return static_cast<uint32_t>(gx * gx + gy * gy);
}

bool gradientLesser(const EdgePoint& a, const EdgePoint& b)
{
    return a.getGradientAngle() < b.getGradientAngle();
}

}  // namespace lmsx
