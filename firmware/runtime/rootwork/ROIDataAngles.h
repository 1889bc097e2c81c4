#pragma once
// Angle and integer helpers shared by the ROIData sources (internal).
#include <cmath>
#include <cstdint>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"
#include "vision/Math/BasicMath.h"

namespace lmsx::roidata {

// Into [0, 360) by whole turns added or taken in double precision. A
// non-finite angle becomes 0, and a huge one is reduced with fmod first, so
// that the turn steps always end.
inline float normalisedAngle(float angle)
{
    if (!std::isfinite(angle))
        return 0.0f;
    angle = foldManyTurns(angle, 1.0e6f, 360.0);
    while (static_cast<double>(angle) < 0.0)
        angle = static_cast<float>(static_cast<double>(angle) + 360.0);
    while (static_cast<double>(angle) >= 360.0)
        angle = static_cast<float>(static_cast<double>(angle) - 360.0);
    return angle;
}

// Truncation toward zero, saturating at the 32-bit range (NaN gives 0).
inline int32_t trunc32(double v) { return roi::toInt32(v); }

// a + b saturated to the 32-bit range.
inline int32_t addSaturated(int32_t a, int64_t b) { return trunc32(static_cast<double>(a + b)); }

}  // namespace lmsx::roidata
