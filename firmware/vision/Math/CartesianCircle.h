#pragma once
// The circle, its fit errors and angular coverage, and the circle fits.
// Distances are taken the same way throughout: the squared coordinate
// differences summed in single precision, the root in double, narrowed to float.
#include <vector>

#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class FloatCartesianCircle {
public:
    // Centre (0, 0), radius 1.
    FloatCartesianCircle() = default;
    FloatCartesianCircle(const FloatCartesianPoint& center, float radius);
    FloatCartesianCircle(float centerX, float centerY, float radius);
    // The circle on the segment p1 p2 as diameter.
    FloatCartesianCircle(const FloatCartesianPoint& p1, const FloatCartesianPoint& p2);
    // The circle through three points. Two equal points, or three points on
    // one row, give centre (0, 0) and radius 0; other collinear points give a
    // non-finite centre and radius.
    FloatCartesianCircle(const FloatCartesianPoint& k1, const FloatCartesianPoint& k2,
                         const FloatCartesianPoint& k3);

    // Console line "CIRCLE: x=..., y=..., r=...".
    void printSummary() const;

    // Sum of |distance from the centre - radius| over the points.
    float computeTotalError(const std::vector<FloatCartesianPoint>& points) const;
    // Root mean square of those differences; no points give NaN.
    float computeRMSError(const std::vector<FloatCartesianPoint>& points) const;

    // The largest angular gap (radians) between neighbouring points around
    // the centre; one point gives 2 pi. computeLargestGap also returns the
    // gap's start and end angles in [0, 2 pi) (the wrap-around gap runs from
    // the last angle to the first). No points: a gap of 2 pi from 0 to 2 pi.
    float computeLargestGapAngle(const std::vector<FloatCartesianPoint>& points) const;
    float computeLargestGap(const std::vector<FloatCartesianPoint>& points, float& startAngle,
                            float& endAngle) const;
    // The longest arc covered by the points with no gap above maxGap, and its
    // start and end angles. An arc through angle 0 ends at a smaller angle
    // than it starts; full coverage gives 2 pi from 0 to 2 pi. No points: 0,
    // start and end untouched.
    float computeLargestArc(const std::vector<FloatCartesianPoint>& points, float maxGap,
                            float& startAngle, float& endAngle) const;

    FloatCartesianPoint myCenter;
    float myRadius = 1.0f;
};

// The fits assign the output circle only on success. They fail for fewer
// than three points, for three points that define no circle (two equal or
// all collinear), for a singular system and for any non-finite or zero-radius
// result.

// Algebraic least squares (three points: the circle through them).
bool fitCircleToPoints(const std::vector<FloatCartesianPoint>& points,
                       FloatCartesianCircle& circle);
// As fitCircleToPoints with one weight per point (three points: weights
// ignored); fails when the counts differ.
bool fitCircleToWeightedPoints(const std::vector<FloatCartesianPoint>& points,
                               const std::vector<float>& weights, FloatCartesianCircle& circle);
// RANSAC over point triples for at most `trials` trials, then a weighted
// refit of the consensus set. Fails when no candidate has more than two inliers.
bool fitCircleToPointsRANSAC(const std::vector<FloatCartesianPoint>& points, int trials,
                             FloatCartesianCircle& circle);

}  // namespace lmsx
