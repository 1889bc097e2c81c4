#pragma once
// The infinite line in slope form and the line fits.
//
// Representation: a vertical line has an infinite slope, a non-finite y
// intercept (NaN for x = 0) and its x in the x intercept; a horizontal line
// has slope 0 and a non-finite x intercept. Intersections tell the two apart
// by the finiteness of the intercepts, distances and closest points by the
// slope. Degenerate geometry (parallel lines) yields IEEE infinities or NaN.
#include <vector>

#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class FloatCartesianLine {
public:
    // Values are not meaningful until a line is assigned.
    FloatCartesianLine() = default;
    // The line through two points; two equal points give the horizontal
    // line through them. A vertical pair gives +infinity when p2 lies below
    // p1, -infinity when above.
    FloatCartesianLine(const FloatCartesianPoint& p1, const FloatCartesianPoint& p2);
    // The line through p with slope m.
    FloatCartesianLine(const FloatCartesianPoint& p, float m);
    // Slope m and one intercept: the y intercept when isYIntercept, else the x intercept.
    FloatCartesianLine(float m, float intercept, bool isYIntercept);
    virtual ~FloatCartesianLine() = default;

    float getSlope() const { return mySlope; }
    float getXIntercept() const { return myXIntercept; }
    float getYIntercept() const { return myYIntercept; }
    // Stores the slope only; the intercepts are not recomputed.
    void setSlope(float slope);
    void setXIntercept(float v) { myXIntercept = v; }
    void setYIntercept(float v) { myYIntercept = v; }

    // sin and cos of atan2(slope, 1), computed in double and cached.
    float computeSinOfSlope() const;
    float computeCosOfSlope() const;

    // atan2(slope, 1) in [-pi/2, pi/2].
    virtual float getAngleRadians() const;
    // The radian angle times 180 / 3.14159 (slope 1 gives 45.000038); tools
    // and stored results rely on this factor.
    virtual float getAngleDegrees() const;
    // other's angle in degrees minus this one's, not wrapped.
    float getAngleBetweenLines(const FloatCartesianLine& other) const;

    FloatCartesianPoint intersection(const FloatCartesianLine& other) const;
    // Perpendicular distance of p from the line.
    double distanceToPoint(const FloatCartesianPoint& p) const;
    // The foot of the perpendicular from p.
    virtual FloatCartesianPoint computeClosestPoint(const FloatCartesianPoint& p) const;

    // Clips the line to the box [0, width] x [0, height] (both ends of every
    // range included). True when the line crosses the box: p1 and p2 receive
    // the two crossing points. On false both points are left as they were.
    bool getBoundedBoxEndpoints(FloatCartesianPoint& p1, FloatCartesianPoint& p2, float width,
                                float height) const;

    // Sum of the distances of the points (accumulated in double, rounded to
    // float at each step).
    float computeTotalError(const std::vector<FloatCartesianPoint>& points) const;
    // Root mean square distance in single precision; no points give NaN.
    float computeRMSError(const std::vector<FloatCartesianPoint>& points) const;

    // Console line with slope, sine and intercepts.
    void printSummary() const;

protected:
    float mySlope = 0.0f;
    mutable float mySinOfSlope = 0.0f;
    mutable bool mySinOfSlopeValid = false;
    mutable float myCosOfSlope = 0.0f;
    mutable bool myCosOfSlopeValid = false;
    float myXIntercept = 0.0f;
    float myYIntercept = 0.0f;
};

// The fits assign the output line only on success. They fail for fewer than
// two points, for coincident points and when no regression direction has
// finite coefficients (for example weights that sum to 0).

// Least squares, taking the better of the y-on-x and x-on-y regressions.
bool fitLineToPoints(const std::vector<FloatCartesianPoint>& points, FloatCartesianLine& line);
// As fitLineToPoints with one weight per point; fails when the counts differ.
bool fitLineToWeightedPoints(const std::vector<FloatCartesianPoint>& points,
                             const std::vector<float>& weights, FloatCartesianLine& line);
// RANSAC over point pairs for at most `trials` trials, then a weighted refit
// of the consensus set. Fails when no candidate has more than one inlier.
bool fitLineToPointsRANSAC(const std::vector<FloatCartesianPoint>& points, int trials,
                           FloatCartesianLine& line);

// Appends each point to near when its distance from the line (as float) is
// at most maxDistance, else to far. Neither vector is cleared first.
void filterPointsNearLine(const FloatCartesianLine& line,
                          const std::vector<FloatCartesianPoint>& points, float maxDistance,
                          std::vector<FloatCartesianPoint>& near,
                          std::vector<FloatCartesianPoint>& far);

}  // namespace lmsx
