#pragma once
// The inside of a rotated ellipse. Rows are sampled at their top edge, so
// the pixel set is not symmetric in y. The box: left and right bound the
// columns, top is the first and bottom one past the last sampled row.
// Callers give positive semi-axes; an ellipse that is flat along the rows
// (a^2 sin^2 theta + b^2 cos^2 theta = 0) has no pixels.
#include <vector>

#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vision/Math/CartesianEllipse.h"

namespace lmsx {

class EllipticalROI : public AreaROI {
public:
    explicit EllipticalROI(const FloatCartesianEllipse& ellipse);

    // (Re)defines the region; theta is stored in [0, 2 pi).
    void initialize(const FloatCartesianEllipse& ellipse);
    const FloatCartesianEllipse& getEllipse() const { return myEllipse; }

    // Moves the masks, then the centre by the truncated translation and the
    // truncated shift of its rotation about the transform's origin; theta
    // takes the exact angle.
    void applyTransform(const PointTransform& transform) override;
    // The corners of the ellipse's rotated bounding rectangle all within
    // minX <= x <= maxX + 1, minY <= y <= maxY + 1.
    bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const override;
    AreaROI* clone() const override;
    void printSummary() const override;
    using AreaROI::computeSegments;
    void computeSegments(std::vector<ROISegment>& segments, std::vector<ROISegment>& maskedSegments,
                         uint32_t& area, uint32_t& maskedArea) const override;

private:
    FloatCartesianEllipse myEllipse;
};

}  // namespace lmsx
