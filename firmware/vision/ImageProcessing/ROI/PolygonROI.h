#pragma once
// An area region bounded by a polygon given as a list of vertices; the last
// vertex joins the first. Rows are sampled at their centre line y = r + 0.5
// and filled between edge crossings by a winding count, so a polygon fills
// the same pixels in either vertex order. Each crossing's column is its x
// rounded to the nearest whole number, both run ends inclusive (a 10 x 10
// square from (0, 0) covers rows 0 to 9 and columns 0 to 10).
// The box holds trunc(v - 0.5) at the low sides and trunc(v + 0.5) at the
// high sides over the vertices. A polygon is not moved by a transform.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class PolygonROI : public AreaROI {
public:
    // No vertices.
    PolygonROI();
    explicit PolygonROI(const std::vector<FloatCartesianPoint>& vertices);
    ~PolygonROI() override;

    // Stores the vertices, sets the box and marks the runs stale.
    void initialize(const std::vector<FloatCartesianPoint>& vertices);
    const std::vector<FloatCartesianPoint>& getVertices() const { return myVertices; }

    // Does nothing.
    void applyTransform(const PointTransform& transform) override;
    // Always false.
    bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const override;
    AreaROI* clone() const override;
    void printSummary() const override;
    using AreaROI::computeSegments;
    // Fewer than three vertices give no runs.
    void computeSegments(std::vector<ROISegment>& segments, std::vector<ROISegment>& maskedSegments,
                         uint32_t& area, uint32_t& maskedArea) const override;

private:
    std::vector<FloatCartesianPoint> myVertices;
};

}  // namespace lmsx
