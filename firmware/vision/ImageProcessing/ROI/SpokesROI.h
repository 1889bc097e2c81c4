#pragma once
// A composite region meant to hold radial lines ("spokes") around a centre,
// from the start radius to the end radius, over an angular range from the
// start angle. Abstract, like its base.
#include <cstdint>

#include "vision/ImageProcessing/ROI/CompositeLineROI.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class SpokesROI : public CompositeLineROI {
public:
    // A full turn from angle 0.
    SpokesROI(const FloatCartesianPoint& center, float startRadius, float endRadius,
              float lineWidth, uint32_t spokeCount);
    SpokesROI(const FloatCartesianPoint& center, float startRadius, float endRadius,
              float lineWidth, float startAngle, float angularRange, uint32_t spokeCount);
    ~SpokesROI() override;

    // The setters only store; recomputeSpokes applies them.
    void setCenter(const FloatCartesianPoint& center) { myCenter = center; }
    void setStartRadius(float radius) { myStartRadius = radius; }
    void setEndRadius(float radius) { myEndRadius = radius; }
    void setLineWidth(float width) { myLineWidth = width; }
    // Angles above a full turn are brought below it a turn at a time (in
    // float, so many turns gather their rounding); negative ones are kept,
    // and so are angles too large for a turn to change them.
    void setStartAngle(float radians);
    // Limited to at most a full turn.
    void setAngularRange(float radians);
    void setSpokeCount(uint32_t count) { mySpokeCount = count; }

    const FloatCartesianPoint& getCenter() const { return myCenter; }
    float getStartRadius() const { return myStartRadius; }
    float getEndRadius() const { return myEndRadius; }
    float getLineWidth() const { return myLineWidth; }
    float getStartAngle() const { return myStartAngle; }
    float getAngluarRange() const { return myAngularRange; }
    uint32_t getSpokeCount() const { return mySpokeCount; }
    // The larger / smaller of the two radii.
    double getOuterRadius() const;
    double getInnerRadius() const;

    // Empties the list of line regions; no spoke region is built, as no user
    // of the region asks for its lines.
    void recomputeSpokes();

private:
    FloatCartesianPoint myCenter;
    float myStartRadius = 0.0f;
    float myEndRadius = 0.0f;
    float myLineWidth = 0.0f;
    float myStartAngle = 0.0f;
    float myAngularRange = 0.0f;
    uint32_t mySpokeCount = 0;
};

}  // namespace lmsx
