#pragma once
// The line segment, and the trimming of a fitted (infinite) line to the
// stretch that its edge points really cover.
//
// The trimming works in the line's own frame: every point is mapped so that
// the line is the x axis; its x is then the abscissa along the line, its y
// the signed distance from it. A segment given as the line contributes its
// own direction (start to end), so the abscissae grow from its start.
#include <vector>

#include "vision/Math/CartesianLine.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

// A point's abscissa along a line and its index in the caller's vector.
struct IndexedValue {
    float value;
    int index;
};

class CartesianLineSegment : public FloatCartesianLine {
public:
    // Both ends (0, 0), no fixed angle; the line fields are not meaningful
    // until a segment is assigned.
    CartesianLineSegment() = default;
    // The line through p1 and p2, from p1 to p2.
    CartesianLineSegment(const FloatCartesianPoint& p1, const FloatCartesianPoint& p2);
    // A zero-length segment at p that still has a direction: the line through
    // p with the given slope (the tangent of the angle) and the fixed angle.
    CartesianLineSegment(const FloatCartesianPoint& p, float slope, float angleDegrees);
    ~CartesianLineSegment() override = default;

    // The fixed angle in radians, or the direction from start to end in (-pi, pi].
    float getAngleRadians() const override;
    // The fixed angle as stored, or the radian angle times 57.295776.
    float getAngleDegrees() const override;
    // other's direction minus this one's in degrees, wrapped into [-180, 180].
    float getAngleBetweenLines(const CartesianLineSegment& other) const;
    // The foot of the perpendicular on the infinite line.
    FloatCartesianPoint computeClosestPoint(const FloatCartesianPoint& p) const override;
    // The line's crossings of the box [0, width] x [0, height], ordered like
    // the segment (first lies on the start's side). When the line misses the
    // box both are (0, 0).
    void getBoundedBoxEndpoints(FloatCartesianPoint& first, FloatCartesianPoint& second,
                                int width, int height) const;

    FloatCartesianPoint myStartPoint;
    FloatCartesianPoint myEndPoint;
    bool myHasFixedAngle = false;
    float myFixedAngleDegrees = 0.0f;
};

// The segment between the projections of the points with the smallest and
// the largest abscissa. Always true. An empty set leaves result unchanged.
bool trimLineToLongestSegment(const FloatCartesianLine& line,
                              const std::vector<FloatCartesianPoint>& points,
                              CartesianLineSegment& result);

// The longest run of projections whose neighbours are at most maxGap apart
// (pixels); ties go to the run with the lower abscissa. Always true. An empty
// set leaves result unchanged.
bool computeLongestSegmentWithoutGaps(const FloatCartesianLine& line,
                                      const std::vector<FloatCartesianPoint>& points,
                                      float maxGap, CartesianLineSegment& result);

// The longest gap-free run, one weighted re-fit of the points near it, the
// run of the new line, and the clean-up of stragglers at both ends. False
// when the re-fit fails or fewer than two points fall in the final window;
// result then holds the last segment computed.
bool trimLineToBestSegment(const FloatCartesianLine& line,
                           const std::vector<FloatCartesianPoint>& points, float maxGap,
                           CartesianLineSegment& result);

// Index of the first point within 2.0 pixels of the segment's line; 0 when
// there is none.
int findBreakPoint(std::vector<FloatCartesianPoint>& points, CartesianLineSegment& segment);

// Orders the points along the segment, drops the points more than 2.0 pixels
// off the line at both ends (at least two points remain) and moves the
// segment's ends to the projections of the outermost kept points. The line
// itself is not changed. Fewer than three points: nothing changes.
void handleSegmentEnds(std::vector<FloatCartesianPoint>& points, CartesianLineSegment& segment);

bool indexedValueIsLesser(const IndexedValue& a, const IndexedValue& b);

}  // namespace lmsx
