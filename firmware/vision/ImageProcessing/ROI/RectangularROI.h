#pragma once
// A rectangle given by its upper-left and lower-right pixels (both
// inclusive), rotated clockwise on the image by myRotation about
// (UL + LR) / 2, half a pixel up and left of the covered square's centre.
//
// Corners are pixel-edge coordinates: unrotated, the left corner is UL and
// the right corner LR + (1, 1). The box holds pixel-edge values: left and top
// are the first covered column and row, right and bottom one past the last.
// Callers give ordered corners (LR not left of and not above UL); a rectangle
// narrower or lower than one pixel has no pixels.
#include <vector>

#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class RectangularROI : public AreaROI {
public:
    RectangularROI(const FloatCartesianPoint& upperLeft, const FloatCartesianPoint& lowerRight);
    // rotation in radians, stored in [0, 2 pi).
    RectangularROI(const FloatCartesianPoint& upperLeft, const FloatCartesianPoint& lowerRight,
                   float rotation);

    // (Re)defines the rectangle: corners, rotation, box; the segments follow lazily.
    void initialize(const FloatCartesianPoint& upperLeft, const FloatCartesianPoint& lowerRight,
                    float rotation);

    // LR - UL + 1 in x and in y.
    float getWidth() const;
    float getHeight() const;
    // The rotated corners with the smallest y, smallest x, largest x, largest y.
    const FloatCartesianPoint& getTopCorner() const { return myTopCorner; }
    const FloatCartesianPoint& getLeftCorner() const { return myLeftCorner; }
    const FloatCartesianPoint& getRightCorner() const { return myRightCorner; }
    const FloatCartesianPoint& getBottomCorner() const { return myBottomCorner; }
    const FloatCartesianPoint& getUpperLeftCorner() const { return myUpperLeft; }
    const FloatCartesianPoint& getLowerRightCorner() const { return myLowerRight; }
    float getRotation() const { return myRotation; }

    // Inside the rotated corner cycle, with a tolerance of 0.05 in the
    // triangle areas (so points on the edges count as inside).
    bool isPointInROI(const FloatCartesianPoint& p) const;

    // Appends the four corners of the rectangle sheared horizontally by
    // skewDegrees (centred on the rectangle) and rotated: UL, UR, LR, LL.
    void computeSkewedCorners(int32_t skewDegrees, std::vector<FloatCartesianPoint>& corners) const;

    // Appends the (int)width x (int)height sampling grid that covers the
    // rotated, optionally skewed rectangle, row after row, each row in the
    // order the flags choose, and sets box to the grid's integer bounds (one
    // pixel of margin at the low sides, right and bottom one past). Unrotated
    // and unskewed, point j of row i is (UL.x + j, UL.y + i). A rectangle
    // without whole rows or columns gives no points and the box (0, 0, -1, -1).
    void computeRotatedGrid(bool bottomUp, bool rightToLeft, int32_t skewDegrees,
                            std::vector<FloatCartesianPoint>& grid, BoundingBox& box) const;

    // Signed area of the triangle, positive for one orientation.
    static double areaOfTriangle(FloatCartesianPoint a, FloatCartesianPoint b,
                                 FloatCartesianPoint c);
    // floor of the smallest and ceil of the largest coordinates; no points
    // give (0, 0, -1, -1).
    static BoundingBox MakeBoundingBox(std::vector<FloatCartesianPoint> points);

    // Moves the masks, then the corners by the truncated translation and the
    // truncated shift of the centre's rotation about the transform's origin
    // (corners stay whole pixels); the rotation takes the exact angle.
    void applyTransform(const PointTransform& transform) override;
    // Every rotated corner within minX <= x <= maxX + 1, minY <= y <= maxY + 1.
    bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const override;
    AreaROI* clone() const override;
    void printSummary() const override;
    using AreaROI::computeSegments;
    void computeSegments(std::vector<ROISegment>& segments, std::vector<ROISegment>& maskedSegments,
                         uint32_t& area, uint32_t& maskedArea) const override;

private:
    void computeCorners();
    void computeAxisAlignedSegments(std::vector<ROISegment>& segments, uint32_t& area) const;
    void computeSlopedSegments(std::vector<ROISegment>& segments, uint32_t& area) const;

    FloatCartesianPoint myUpperLeft;
    FloatCartesianPoint myLowerRight;
    FloatCartesianPoint myCenter;
    float myRotation = 0.0f;
    FloatCartesianPoint myTopCorner;
    FloatCartesianPoint myLeftCorner;
    FloatCartesianPoint myRightCorner;
    FloatCartesianPoint myBottomCorner;
};

}  // namespace lmsx
