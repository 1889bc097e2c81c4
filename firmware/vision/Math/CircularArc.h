#pragma once
// The circular arc, and the trimming of a fitted circle to the arc that its
// edge points really cover.
//
// Angles are radians from +x towards +y (clockwise on the image); a positive
// extent runs towards increasing angles.
#include <vector>

#include "vision/Math/CartesianCircle.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

// A point's angle around the centre relative to an arc's start, in
// [0, 2 pi), and its index in the caller's vector.
struct IndexedAngle {
    float angle;
    int index;
};

class CircularArc : public FloatCartesianCircle {
public:
    // The default circle (centre (0, 0), radius 1), start 0, extent 0.
    CircularArc() = default;
    CircularArc(const FloatCartesianPoint& center, float radius);
    explicit CircularArc(const FloatCartesianCircle& circle);
    CircularArc(const FloatCartesianPoint& center, float radius, float startAngle,
                float arcAngle);
    CircularArc(const FloatCartesianCircle& circle, float startAngle, float arcAngle);

    // Stores the angle reduced into [-pi, pi) by steps of 2 pi.
    void setStartAngleRads(float angle);
    // Stores the angle reduced into [-2 pi, 2 pi] by steps of 2 pi.
    void setArcAngleRads(float angle);
    float getStartAngleRads() const { return myStartAngleRads; }
    float getArcAngleRads() const { return myArcAngleRads; }
    // start + extent, reduced into [-pi, pi).
    float getEndAngleRads() const;
    // Extent times radius; negative for a negative extent.
    float getArcLength() const;
    FloatCartesianPoint getStartPoint() const;
    FloatCartesianPoint getEndPoint() const;

    float myStartAngleRads = 0.0f;
    float myArcAngleRads = 0.0f;
};

bool indexedAngleIsLesser(const IndexedAngle& a, const IndexedAngle& b);

// Index of the first point, within the first third of them, whose distance
// from the circle is at most 2.0 pixels; 0 when there is none.
int findErrorBreakPoint(std::vector<FloatCartesianPoint>& points, CircularArc& arc);

// Length of a straight lead-in at the start of the points (within their first
// third): the cut that best lowers the total error when the points before it
// are taken to lie on a tangent line, accepted only when it gains at least
// 2.0 pixels of error per cut point. 0 when there is none.
int findTangentBreakPoint(std::vector<FloatCartesianPoint>& points, CircularArc& arc);

// Orders the points around the circle from the arc's start, cuts lead-ins
// and off-circle points at both ends (the middle third always stays) and
// sets the arc to run from the first kept point to the last with a
// non-negative extent. Fewer than seven points: nothing changes.
void handleArcEnds(std::vector<FloatCartesianPoint>& points, CircularArc& arc);

// The largest gap-free run of the points around the circle (maxGap in
// radians), its ends cleaned up by handleArcEnds unless the run covers the
// whole circle. False only for a circle whose radius is not finite; the
// result is then unchanged. No points give an arc of extent 0 at angle 0.
bool trimCircleToArc(const FloatCartesianCircle& circle, float maxGap,
                     const std::vector<FloatCartesianPoint>& points, CircularArc& result);

// As trimCircleToArc with weighted circle re-fits before and after the end
// handling, tracing each stage on the console. Also false when a re-fit
// fails; result then holds what was last assigned.
bool trimCircleToArcVersionOne(const FloatCartesianCircle& circle, float maxGap,
                               const std::vector<FloatCartesianPoint>& points,
                               CircularArc& result);

}  // namespace lmsx
