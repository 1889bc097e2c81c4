#pragma once
// The ribbon whose spine is the straight segment from a start to an end
// point, the span centred on it. With u the unit direction of the spine, the
// span runs along n = (-u.y, u.x) (downwards for a spine running in +x).
// Its box holds the truncated corner sample locations (right and bottom
// inclusive after adding 0.5); its pixels are those of a rotated rectangle
// around the spine, minus its masks. Start and end must differ.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/ROI/Ribbon.h"

namespace lmsx {

class LinearRibbon : public Ribbon {
public:
    // Start and end (0, 0), span 1.0, both rates 1.0.
    LinearRibbon();
    LinearRibbon(FloatCartesianPoint start, FloatCartesianPoint end, float span,
                 float spineSampleRate, float spanSampleRate);
    ~LinearRibbon() override;

    void setStartPoint(const FloatCartesianPoint& p);
    void setEndPoint(const FloatCartesianPoint& p);
    FloatCartesianPoint getStartPoint() const override { return myStartPoint; }
    FloatCartesianPoint getEndPoint() const override { return myEndPoint; }
    float getSpineLength() const override;
    float getSpanLength() const override { return mySpan; }
    bool isClosedLoop() const override { return false; }
    int32_t getSpineSampleCount() const override;
    int32_t getSpanSampleCount() const override;
    // Appends the sample locations of the four grid corners: (0, 0),
    // (last spine, 0), (0, last span), (last spine, last span).
    void getCorners(std::vector<FloatCartesianPoint>& corners) const;

    FloatCartesianPoint getImageCoordinate(const FloatCartesianPoint& sample) const override;
    void computeSpinePoints(std::vector<SpinePoint>& points) const override;
    void scaleUp(float factor) override;
    void updateBoundingBox() override;
    // Samples the source with interpolatePixelValue on a grid stretched by
    // L / (L - 1) against the spine grid and starting half a step into the
    // ribbon; 0 where the source cannot be sampled. The target must already
    // be at least spine count x span count (it is not resized); returns 0, or
    // 1 (nothing written) when it is smaller.
    int32_t computeSampledImage(const Image<unsigned char>& source,
                                Image<unsigned char>& target) const override;

    // Moves the masks; start and end moved by the transform exactly (no truncation).
    void applyTransform(const PointTransform& transform) override;
    // left >= minX, right <= maxX, top >= minY and bottom <= maxY.
    bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const override;
    AreaROI* clone() const override;
    void printSummary() const override;
    using AreaROI::computeSegments;
    // The pixels of the rectangle of length L and height span centred on the
    // spine and turned to its direction.
    void computeSegments(std::vector<ROISegment>& segments, std::vector<ROISegment>& maskedSegments,
                         uint32_t& area, uint32_t& maskedArea) const override;

private:
    FloatCartesianPoint myStartPoint;
    FloatCartesianPoint myEndPoint;
};

}  // namespace lmsx
