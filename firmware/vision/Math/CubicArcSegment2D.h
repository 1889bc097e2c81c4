#pragma once
// A smooth curve from a start to an end point that leaves the start in one
// direction and arrives at the end in another, parameterised by arc length.
// It is the graph of a cubic in a frame of its own (origin at the start, x
// axis bisecting the two directions); a 65-sample table turns arc length into
// that frame's x. Angles are radians from +x towards +y. Coincident start and
// end points give a curve whose every evaluation is NaN.
#include "vision/Math/CubicPolynomial.h"
#include "vision/Math/FloatCartesianPoint.h"
#include "vision/Math/PointTransform.h"

namespace lmsx {

class CubicArcSegment2D {
public:
    static constexpr int SAMPLE_COUNT = 65;

    // The segment from start (leaving at startAngle) to end (arriving at
    // endAngle), tables computed.
    CubicArcSegment2D(FloatCartesianPoint start, FloatCartesianPoint end, float startAngle,
                      float endAngle);

    // The abscissa in the curve's frame at arc length s (linear between table
    // entries; extrapolated beyond either end).
    float getRotatedX(float s) const;
    // The image point at arc length s from the start.
    FloatCartesianPoint evaluateAt(float s) const;
    // The slope dy/dx in image coordinates at arc length s.
    float evaluateDerivativeAt(float s) const;
    // The direction of travel at arc length s, radians.
    float getGradientAngleAt(float s) const;

    // The length of the whole curve (the last table entry).
    float getArcLength() const { return myArcLengths[SAMPLE_COUNT - 1]; }
    const FloatCartesianPoint& getStartPoint() const { return myStartPoint; }
    const FloatCartesianPoint& getEndPoint() const { return myEndPoint; }
    float getStartAngle() const { return myStartAngle; }
    float getEndAngle() const { return myEndAngle; }

    CubicPolynomial myPolynomial;
    // Image coordinates into the curve's frame.
    PointTransform myTransform;
    float myXSamples[SAMPLE_COUNT] = {};
    float myYSamples[SAMPLE_COUNT] = {};
    float myArcLengths[SAMPLE_COUNT] = {};
    FloatCartesianPoint myStartPoint;
    FloatCartesianPoint myEndPoint;
    float myStartAngle = 0.0f;
    float myEndAngle = 0.0f;
};

}  // namespace lmsx
