#include "vision/Math/CartesianGeometry.h"

#include <algorithm>
#include <cmath>

#include "vision/Math/Trigonometry.h"

namespace lmsx {

FloatCartesianPoint computeMeanPoint(const std::vector<FloatCartesianPoint>& points)
{
    double sumX = 0.0;
    double sumY = 0.0;
    for (const FloatCartesianPoint& p : points) {
        sumX += p.x;
        sumY += p.y;
    }
    // An empty set divides 0 by 0 and yields NaN, as callers expect.
    const double count = static_cast<double>(static_cast<float>(points.size()));
    return FloatCartesianPoint(static_cast<float>(sumX / count), static_cast<float>(sumY / count));
}

bool angleIsLesser(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    float angleA = std::atan2(a.y, a.x);
    float angleB = std::atan2(b.y, b.x);
    if (angleA < 0)
        angleA += TRIG_TWO_PI;
    if (angleB < 0)
        angleB += TRIG_TWO_PI;
    return angleA < angleB;
}

void polarSort(std::vector<FloatCartesianPoint>& points)
{
    // A NaN coordinate makes angleIsLesser no strict weak order, and
    // std::sort may then run past the vector's ends; such points go last.
    auto order = [](const FloatCartesianPoint& a, const FloatCartesianPoint& b) {
        const bool aBad = std::isnan(a.x) || std::isnan(a.y);
        const bool bBad = std::isnan(b.x) || std::isnan(b.y);
        if (aBad || bBad)
            return !aBad && bBad;
        return angleIsLesser(a, b);
    };
    std::sort(points.begin(), points.end(), order);
}

}  // namespace lmsx
