#pragma once
// The ribbon whose spine is a circular arc about a centre, the span across it
// in radial direction: an annular sector. Angles are radians from +x towards
// +y (clockwise on the image), stored in [0, 2 pi). The spine runs from the
// start to the end angle with increasing angle (scan-positive) or decreasing
// angle, wrapping through 0 where needed; equal angles make a full circle.
// The area covers radii from r - span / 2 (at least 0) to r + span / 2.
// The box holds the truncated extremes of the sector with half a pixel of
// margin (right and bottom inclusive after adding 0.5). The spine radius
// must be positive for sampling.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/ROI/Ribbon.h"

namespace lmsx {

class CircularRibbon : public Ribbon {
public:
    // Centre (0, 0), radius 0, both angles 0, scan-positive and outwards;
    // span 1.0 and both rates 1.0.
    CircularRibbon();
    CircularRibbon(float centerX, float centerY, float spineRadius, float startAngle,
                   float endAngle, bool scanPositiveDirection, bool scanOutwards);
    ~CircularRibbon() override;

    // (Re)defines the ribbon: radius made non-negative, angles brought into
    // [0, 2 pi); span and rates are kept.
    void initialize(float centerX, float centerY, float spineRadius, float startAngle,
                    float endAngle, bool scanPositiveDirection, bool scanOutwards);
    void setCenter(const FloatCartesianPoint& center);
    // Stored as given (no absolute value).
    void setSpineRadius(float radius);
    // Spine samples per degree of arc converted to samples per pixel of spine:
    // 360 * s / (2 pi r). The box is not touched.
    void setSpineSampleRateInSamplesPerDegree(float samplesPerDegree);
    // Degrees of arc per spine sample: 360 / (d * 2 pi r) samples per pixel.
    void setSpineSampleRateInDegreesPerSample(float degreesPerSample);

    float getCenterX() const { return myCenterX; }
    float getCenterY() const { return myCenterY; }
    float getSpineRadius() const { return mySpineRadius; }
    float getStartAngleRadians() const { return myStartAngle; }
    float getEndAngleRadians() const { return myEndAngle; }
    bool getScanPositiveDirection() const { return myScanPositiveDirection != 0; }
    bool getScanOutwards() const { return myScanOutwards != 0; }

    FloatCartesianPoint getStartPoint() const override;
    FloatCartesianPoint getEndPoint() const override;
    // The angular extent of the spine times the radius.
    float getSpineLength() const override;
    float getSpanLength() const override { return mySpan; }
    bool isClosedLoop() const override { return myStartAngle == myEndAngle; }
    int32_t getSpineSampleCount() const override;
    int32_t getSpanSampleCount() const override;
    // Within the annulus and the angular range.
    bool isPointInROI(const FloatCartesianPoint& p) const;

    // The inner edge, the spine and the outer edge as points one pixel of arc
    // apart (getArcDisplayPoints at r - span / 2, r and r + span / 2).
    void getInnerArcDisplayPoints(std::vector<FloatCartesianPoint>& points) const;
    void getSpineArcDisplayPoints(std::vector<FloatCartesianPoint>& points) const;
    void getOuterArcDisplayPoints(std::vector<FloatCartesianPoint>& points) const;
    // Replaces the list by points along the spine's angular range at radius
    // R; empty for R <= 0.
    void getArcDisplayPoints(float radius, std::vector<FloatCartesianPoint>& points) const;

    FloatCartesianPoint getImageCoordinate(const FloatCartesianPoint& sample) const override;
    void computeSpinePoints(std::vector<SpinePoint>& points) const override;
    // Centre, radius and span times factor; angles and rates unchanged.
    void scaleUp(float factor) override;
    void updateBoundingBox() override;
    // The circular ribbon has no software sampled image: returns 0, target untouched.
    int32_t computeSampledImage(const Image<unsigned char>& source,
                                Image<unsigned char>& target) const override;

    // Moves the masks; the centre by the transform, both angles turned by its rotation.
    void applyTransform(const PointTransform& transform) override;
    // left >= minX, right <= maxX, top >= minY and bottom <= maxY.
    bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const override;
    AreaROI* clone() const override;
    void printSummary() const override;
    using AreaROI::computeSegments;
    // Pixels whose centres lie in the annulus and the angular range.
    void computeSegments(std::vector<ROISegment>& segments, std::vector<ROISegment>& maskedSegments,
                         uint32_t& area, uint32_t& maskedArea) const override;

private:
    float angularExtent() const;
    bool angleInRange(float angle) const;
    // Signed angular step of one spine sample.
    float spineAngleStep() const;

    float myCenterX = 0.0f;
    float myCenterY = 0.0f;
    float mySpineRadius = 0.0f;
    float myStartAngle = 0.0f;
    float myEndAngle = 0.0f;
    int32_t myScanPositiveDirection = 1;
    int32_t myScanOutwards = 1;
};

}  // namespace lmsx
