#pragma once
// The straight path region: parallel paths 2 pixels apart along the line from
// a start to an end point, the primary path on the line itself.
#include <cstdint>

#include "vision/ImageProcessing/ROI/PathROI.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class LineROI : public PathROI {
public:
    // Samples per path = (length * rate, truncated) + 1; paths =
    // (width - 1) / 2 + 1. The grid is dimensioned, not computed: the owner
    // calls computePaths or applyTransform before use.
    LineROI(const FloatCartesianPoint& start, const FloatCartesianPoint& end, int width, int rate);

    // computePaths(stored start, stored end).
    void computePaths() override;
    // Fills the grid for the line from start to end: the step is
    // (end - start) / samples per path, so the last sample lies one step short
    // of the end; path primary +- k starts 2k pixels across the line. The
    // stored points are not changed.
    void computePaths(FloatCartesianPoint start, FloatCartesianPoint end);
    // Places the band at the transform of the stored line (no accumulation).
    void applyTransform(const PointTransform& transform) override;
    // The first and last samples of the first and last paths within
    // minX <= x <= maxX and minY <= y <= maxY (absolute bounds, inclusive).
    bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const override;
    // Same line, width and rate; the grid is dimensioned but not computed.
    PathROI* clone() const override;

    const FloatCartesianPoint& getStartPoint() const { return myStart; }
    const FloatCartesianPoint& getEndPoint() const { return myEnd; }
    int32_t getRate() const { return myRate; }
    // The step along the line per sample.
    double getDx() const { return myDx; }
    double getDy() const { return myDy; }
    // The last perpendicular path offset used.
    double getSpanX() const { return mySpanX; }
    double getSpanY() const { return mySpanY; }

private:
    FloatCartesianPoint myStart;
    FloatCartesianPoint myEnd;
    double myDx = 0.0;
    double myDy = 0.0;
    double mySpanX = 0.0;
    double mySpanY = 0.0;
    int32_t myRate = 0;
};

}  // namespace lmsx
