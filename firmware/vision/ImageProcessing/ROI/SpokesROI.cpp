#include "vision/ImageProcessing/ROI/SpokesROI.h"

#include <cmath>

#include "vision/Math/Trigonometry.h"

namespace lmsx {

namespace {

// The full turn as the angle test compares it, in double.
constexpr double kFullTurn = 6.28318530718;
constexpr float kSpokeManyTurns = 64.0f * TRIG_TWO_PI;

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
    if (!std::isfinite(myStartAngle))
        return;
    // Stepping a turn at a time would take too long, or never change the
    // value, for angles of many turns.
    if (myStartAngle > kSpokeManyTurns)
        myStartAngle = static_cast<float>(std::fmod(static_cast<double>(myStartAngle), kFullTurn));
    while (static_cast<double>(myStartAngle) > kFullTurn)
        myStartAngle -= TRIG_TWO_PI;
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
