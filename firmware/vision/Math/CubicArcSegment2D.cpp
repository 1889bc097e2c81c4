/*
 * Builds a curve between two points with given end directions and answers queries by distance
 * travelled along it. The constructor moves the start to the origin, turns the frame, fits a cubic
 * there and tabulates its cumulative length. Each query turns arc length into the frame's x
 * through getRotatedX, evaluates the cubic or its slope, and carries the result back to image
 * coordinates.
 */
#include "vision/Math/CubicArcSegment2D.h"

#include <cmath>
#include <numbers>

#include "vision/Math/Trigonometry.h"

namespace lmsx {

CubicArcSegment2D::CubicArcSegment2D(FloatCartesianPoint start, FloatCartesianPoint end,
                                     float startAngle, float endAngle)
    : myStartPoint(start), myEndPoint(end), myStartAngle(startAngle), myEndAngle(endAngle)
{
    constexpr double pi = std::numbers::pi;
    myTransform.myTrans = start * -1.0f;
    myTransform.myRotOrig = FloatCartesianPoint(0.0f, 0.0f);
    // The frame's x axis bisects the two directions: -(start + end) / 2.
    myTransform.myRot = static_cast<float>(pi / 2 - (endAngle + ((pi - endAngle) + startAngle) * 0.5));
    myTransform.myCos = static_cast<float>(std::cos(static_cast<double>(myTransform.myRot)));
    myTransform.mySin = static_cast<float>(std::sin(static_cast<double>(myTransform.myRot)));

    const FloatCartesianPoint e = myTransform.apply(end);
    // Because the frame bisects the directions, the end slopes are opposite: a start angle of 0.4
    // and an end angle of 0 give a rotation of -0.2 and slopes of about 0.203 and -0.203.
    const float t = std::tan(startAngle + myTransform.myRot);
    myPolynomial = CubicPolynomial(e, -t, t);

    // One 64th of the span, so the 65 samples run from 0 to e.x. The step may be negative; it is
    // squared below, so lengths still grow.
    const float step = e.x * 0.015625f;
    float x = 0.0f;
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        myXSamples[i] = x;
        myYSamples[i] = myPolynomial.evaluate(x);
        if (i == 0) {
            myArcLengths[i] = 0.0f;
        } else {
            const float dy = myYSamples[i] - myYSamples[i - 1];
            myArcLengths[i] = myArcLengths[i - 1] + std::sqrt(step * step + dy * dy);
        }
        x += step;
    }
}

// Bisects the length table until lo and hi are neighbours, then interpolates. The ends are not
// tested, so an s outside the table uses the first or last interval and extrapolates.
float CubicArcSegment2D::getRotatedX(float s) const
{
    int lo = 0;
    int hi = SAMPLE_COUNT - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (s < myArcLengths[mid])
            hi = mid;
        else if (s > myArcLengths[mid])
            lo = mid;
        else
            return myXSamples[mid];
    }
    return myXSamples[lo] + ((s - myArcLengths[lo]) / (myArcLengths[hi] - myArcLengths[lo])) *
                                (myXSamples[hi] - myXSamples[lo]);
}

FloatCartesianPoint CubicArcSegment2D::evaluateAt(float s) const
{
    const float x = getRotatedX(s);
    return myTransform.applyReverse(FloatCartesianPoint(x, myPolynomial.evaluate(x)));
}

float CubicArcSegment2D::evaluateDerivativeAt(float s) const
{
    const float m = myPolynomial.slope(getRotatedX(s));
    // The rotation was added on the way into the frame, so it is subtracted here to get the image
    // direction.
    const float angle = static_cast<float>(std::atan2(static_cast<double>(m), 1.0) - myTransform.myRot);
    return static_cast<float>(std::tan(static_cast<double>(angle)));
}

float CubicArcSegment2D::getGradientAngleAt(float s) const
{
    const float m = myPolynomial.slope(getRotatedX(s));
    const float g = static_cast<float>(std::atan2(static_cast<double>(m), 1.0) - myTransform.myRot);
    // Travel runs towards -x of the frame when the end lies behind the start.
    if (myTransform.apply(myEndPoint).x < myTransform.apply(myStartPoint).x)
        return reduceAngle(g - TRIG_PI);
    return g;
}

}  // namespace lmsx
