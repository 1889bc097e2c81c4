#pragma once
// A path region along an arc of an ellipse: concentric paths 2 pixels apart
// in semi-axis, path 0 the outermost, between a start and a stop polar angle
// (radians in the ellipse's own axes, -pi to pi). Equal angles make a full
// ellipse. The edge and object tools measure along its primary path.
//
// Invalid parameters are reported on the console and replaced by defaults;
// the region stays usable. The grid as last computed is kept as the base
// grid, and applyTransform maps that base (transforms do not accumulate).
#include <cstdint>
#include <memory>

#include "vision/ImageProcessing/ROI/PathROI.h"
#include "vision/Math/CartesianEllipse.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

struct EllipseBoundingBox {
    float minX = 0.0f;
    float maxX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
};

class EllipticalArcROI : public PathROI {
public:
    // Empty region: default ellipse, zero corners, no base grid, no table.
    EllipticalArcROI();
    // The empty region, then setParams. The grid is not computed.
    EllipticalArcROI(FloatCartesianEllipse ellipse, float start, float stop, int direction,
                     int width, int rate);
    ~EllipticalArcROI() override;

    // Checks and stores the parameters (semi-axes in (0, 30000], angles and
    // theta within +-pi, rate at most 4) and dimensions the region: samples
    // per path = (span * max(a, b) * rate, truncated) + 1, paths =
    // (width - 1) / 2 + 1. direction nonzero: samples run with increasing angle.
    void setParams(FloatCartesianEllipse ellipse, float start, float stop, int direction,
                   int width, int rate);

    // Every path, then the corners, the base grid and the arc-length table.
    void computePaths() override;
    // As computePaths, but only path 0, the primary and the last path are
    // sampled; the others end at the centre.
    void computePathsShell();
    // Every grid point becomes the transform of its base point.
    void applyTransform(const PointTransform& transform) override;
    // As applyTransform for the primary path, path 0 and the first and last
    // samples of the last path only.
    void applyTransformSkeleton(const PointTransform& transform) override;
    // The four corners (moved by the stored transform) within
    // 1 <= x <= maxX - minX - 1 and 1 <= y <= maxY - minY - 1 (relative to
    // the field of view, inclusive).
    bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const override;
    // Same parameters, corners copied; the grid is dimensioned, not computed.
    PathROI* clone() const override;

    // Distance along the primary path between two sample positions; a
    // position outside 0 .. samples - 1 counts as 0.
    float distBetweenPts(int a, int b) const override;
    // The primary-path point half way (by distance) between the positions,
    // or (0, 0). Both positions must be valid.
    FloatCartesianPoint GetCenterPoint(int a, int b) const override;
    // GetCenterPoint(a, b) moved by the stored transform.
    FloatCartesianPoint GetCenterPointTransformed(int a, int b) const override;
    // The ellipse's centre.
    FloatCartesianPoint GetCenterPoint() const;

    // The image point of the ellipse at a polar angle; (0, 0) and a console
    // error outside about +-pi.
    FloatCartesianPoint GetPointFromAngle(float angle) const;
    // The ellipse parameter t of a polar angle for semi-axes a and b.
    static float GetTParam(float angle, float a, float b);
    // The parameter span from t1 to t2 in the region's direction; a full
    // turn when they (nearly) coincide.
    float GetArclen(float t1, float t2) const;
    // Refills the arc-length table from the primary path.
    void computeArcWidth();

    // The corners (moved by the stored transform) as minimum and maximum x and y.
    void getBoundingBox(EllipseBoundingBox& box) const;
    // Extent of the first path and, with more than one path, the last one.
    void getMinMax(float& minX, float& maxX, float& minY, float& maxY) const;
    bool IsRoi360Degrees() const;

    const FloatCartesianEllipse& getEllipse() const { return myEllipse; }
    float getStartAngle() const { return myStartAngle; }
    float getStopAngle() const { return myStopAngle; }
    int32_t getDirection() const { return myDirection; }
    int32_t getSampleRate() const { return mySampleRate; }
    // Corners in the order (min x, min y), (max x, min y), (min x, max y), (max x, max y).
    const FloatCartesianPoint& getCorner(int index) const { return myCorners[index]; }

private:
    void computeGrid(bool shellOnly);

    std::unique_ptr<FloatCartesianPoint[]> myBasePoints;
    FloatCartesianEllipse myEllipse;
    FloatCartesianPoint myCorners[4];
    std::unique_ptr<float[]> myArcLengths;
    float myStartAngle = 0.0f;
    float myStopAngle = 0.0f;
    int32_t myDirection = 0;
    int32_t mySampleRate = 0;
};

}  // namespace lmsx
