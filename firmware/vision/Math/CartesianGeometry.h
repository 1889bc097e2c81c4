#pragma once
// Functions on sets of points.
#include <vector>

#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

// Mean of the points (sums in double). An empty vector gives (NaN, NaN).
FloatCartesianPoint computeMeanPoint(const std::vector<FloatCartesianPoint>& points);

// True when a's polar angle about (0, 0), taken in [0, 2*pi), is smaller than b's.
bool angleIsLesser(const FloatCartesianPoint& a, const FloatCartesianPoint& b);

// Sorts in place by polar angle about (0, 0) (angleIsLesser); points of equal
// angle keep no defined order. Callers move their centre of interest to the
// origin first.
void polarSort(std::vector<FloatCartesianPoint>& points);

}  // namespace lmsx
