#include "vision/ImageProcessing/ROI/SpokesROI.h"

#include "vision/Math/Trigonometry.h"

namespace lmsx {

namespace {

// The full turn as the angle test compares it, in double.
constexpr double kFullTurn = 6.28318530718;

}  // namespace

SpokesROI::SpokesROI(const FloatCartesianPoint& center, float startRadius, float endRadius,
                     float lineWidth, uint32_t spokeCount)
    : SpokesROI(center, startRadius, endRadius, lineWidth, 0.0f, TRIG_TWO_PI, spokeCount)
{
}

SpokesROI::SpokesROI(const FloatCartesianPoint& center, float startRadius, float endRadius,
                     float lineWidth, float startAngle, float angularRange, uint32_t spokeCount)
{
    setCenter(center);
    setStartRadius(startRadius);
    setEndRadius(endRadius);
    setLineWidth(lineWidth);
    setStartAngle(startAngle);
    setAngularRange(angularRange);
    setSpokeCount(spokeCount);
    recomputeSpokes();
}

SpokesROI::~SpokesROI() = default;

void SpokesROI::setStartAngle(float radians)
{
    myStartAngle = radians;
    while (static_cast<double>(myStartAngle) > kFullTurn) {
        const float less = myStartAngle - TRIG_TWO_PI;
        // From 2^27 up, and at infinity, a turn no longer changes the float:
        // such an angle is kept as given instead of looping for ever.
        if (less == myStartAngle)
            return;
        myStartAngle = less;
    }
}

void SpokesROI::setAngularRange(float radians)
{
    myAngularRange = (radians > TRIG_TWO_PI) ? TRIG_TWO_PI : radians;
}

double SpokesROI::getOuterRadius() const
{
    return static_cast<double>(myStartRadius > myEndRadius ? myStartRadius : myEndRadius);
}

double SpokesROI::getInnerRadius() const
{
    return static_cast<double>(myStartRadius < myEndRadius ? myStartRadius : myEndRadius);
}

void SpokesROI::recomputeSpokes() { myLines.clear(); }

}  // namespace lmsx
