// ROIData: following a located part (translation and rotation), scaled
// copies for the image pyramid, and the bridge to the vision core's regions.
#include <cmath>
#include <utility>

#include "runtime/rootwork/ROIData.h"
#include "runtime/rootwork/ROIDataAngles.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx {

using roidata::addSaturated;
using roidata::trunc32;

namespace {

// pi / 180 in single precision.
constexpr float kDegreesToRadiansF = 0.0174532924f;
// 3.14159265359 / 180 in double precision.
constexpr double kDegreesToRadians = 0.017453292519944444;

// One placement of a located part: a translation in pixels, then a turn of angle degrees about
// (originX, originY).
struct Motion {
    float dx;
    float dy;
    float originX;
    float originY;
    float angle;
};

// Moves a shape's pivot and angle and returns the whole-pixel displacement
// of the shape: the truncated translation plus the truncated displacement of
// the (translated) pivot by the rotation. The shape's own angle takes the
// full rotation. exactPivot moves the pivot by the unrounded translation.
template <class Shape>
std::pair<int64_t, int64_t> movePivot(Shape& shape, const Motion& m, bool exactPivot)
{
    // Truncation is toward zero, so 2.7 gives 2 and -2.7 gives -2.
    const int32_t idx = trunc32(m.dx);
    const int32_t idy = trunc32(m.dy);
    shape.pivot_x += exactPivot ? m.dx : static_cast<float>(idx);
    shape.pivot_y += exactPivot ? m.dy : static_cast<float>(idy);
    float rx = 0.0f;
    float ry = 0.0f;
    // The pivot has to be translated before this call, because the rotation displaces the point
    // where the translation left it. Swapping the two steps would give a different displacement.
    calcDeltaXYPoint(m.originX, m.originY, m.angle, shape.pivot_x, shape.pivot_y, rx, ry);
    const int32_t irx = trunc32(rx);
    const int32_t iry = trunc32(ry);
    shape.pivot_x += static_cast<float>(irx);
    shape.pivot_y += static_cast<float>(iry);
    // The sum may leave [0, 360); the rasteriser normalises it when it computes the corners.
    shape.angle += m.angle;
    // Added in 64 bits, since two values saturated at the 32-bit limits would overflow an int32_t.
    return {int64_t{idx} + irx, int64_t{idy} + iry};
}

// Shifts the integer coordinates by the displacement that movePivot reports, so they stay whole
// pixels and a rectangle keeps its size unless an edge saturates. The rotation itself is held only
// in the angle and pivot. A shape of neither kind is left as it is.
void moveShape(ROIData::ROISHAPE& shape, const Motion& m, bool exactEllipsePivot)
{
    if (shape.shape == ROIData::SHAPE_RECTANGLE) {
        ROIData::RECTANGLE& r = shape.rectangle;
        // Rectangles get the whole-pixel pivot even when the caller asks for the exact one; the
        // flag reaches ellipses only.
        const auto [x, y] = movePivot(r, m, false);
        r.left = addSaturated(r.left, x);
        r.right = addSaturated(r.right, x);
        r.top = addSaturated(r.top, y);
        r.bottom = addSaturated(r.bottom, y);
    } else if (shape.shape == ROIData::SHAPE_ELLIPSE) {
        ROIData::ELLIPSE& e = shape.ellipse;
        const auto [x, y] = movePivot(e, m, exactEllipsePivot);
        e.center_x = addSaturated(e.center_x, x);
        e.center_y = addSaturated(e.center_y, y);
    }
}

// Truncates toward zero, so 15 at scale 0.5 becomes 7.
int32_t scaled(int32_t value, float scale) { return trunc32(scale * static_cast<float>(value)); }

// Positions, sizes and pivots scale; angles do not.
void scaleShape(ROIData::ROISHAPE& shape, float scale)
{
    if (shape.shape == ROIData::SHAPE_RECTANGLE) {
        ROIData::RECTANGLE& r = shape.rectangle;
        r.left = scaled(r.left, scale);
        r.top = scaled(r.top, scale);
        r.right = scaled(r.right, scale);
        r.bottom = scaled(r.bottom, scale);
        r.pivot_x *= scale;
        r.pivot_y *= scale;
    } else if (shape.shape == ROIData::SHAPE_ELLIPSE) {
        ROIData::ELLIPSE& e = shape.ellipse;
        e.center_x = scaled(e.center_x, scale);
        e.center_y = scaled(e.center_y, scale);
        // The axes scale with the centre, or the copy would not be the same
        // region at the other scale.
        e.width = scaled(e.width, scale);
        e.height = scaled(e.height, scale);
        e.pivot_x *= scale;
        e.pivot_y *= scale;
    }
}

// Gives one more than the truncated product: 639 at 0.5 is 319.5, cut to 319, and returns 320. The
// addition is done in 64 bits because trunc32 may return the largest int32_t.
float scaledViewSide(float side, float scale)
{
    return static_cast<float>(int64_t{trunc32(side * scale)} + 1);
}

}  // namespace

// Returns how far the point moves when turned about the origin, not its new position. A positive
// angle turns +x toward +y: the point (10, 0) turned by 90 degrees about (0, 0) lands near (0,
// 10), so dx is about -10 and dy about 10.
void calcDeltaXYPoint(float origin_x, float origin_y, float angle, float point_x, float point_y,
                      float& dx, float& dy)
{
    angle = roidata::normalisedAngle(angle);
    const float c = std::cos(angle * kDegreesToRadiansF);
    const float s = std::sin(angle * kDegreesToRadiansF);
    const float ax = point_x - origin_x;
    const float ay = point_y - origin_y;
    dx = ((ax * c - ay * s) + origin_x) - point_x;
    dy = ((ay * c + ax * s) + origin_y) - point_y;
}

// Rasterises a moved copy and then puts the taught shapes back, so each call starts from the
// taught position and motions do not add up.
void ROIData::ApplyTranslationRotation(float dx, float dy, float origin_x, float origin_y,
                                       float angle)
{
    // Copies are needed because SetROI overwrites m_shape and clears m_masks, and AddMask appends
    // the moved masks.
    const ROISHAPE taught = m_shape;
    const std::vector<ROISHAPE> taughtMasks = m_masks;
    // Stored even when there is no shape; the scaled-copy constructor reads these to repeat the
    // motion.
    m_applied_dx = dx;
    m_applied_dy = dy;
    m_applied_origin_x = origin_x;
    m_applied_origin_y = origin_y;
    m_applied_angle = angle;
    if (taught.shape == SHAPE_NONE)
        return;

    const Motion motion{dx, dy, origin_x, origin_y, angle};
    ROISHAPE moved = taught;
    moveShape(moved, motion, false);
    rasterise(moved);
    // Taken by value, since moveShape changes the mask and AddMask may write a normalised angle
    // back into it.
    for (ROISHAPE mask : taughtMasks) {
        moveShape(mask, motion, false);
        addMaskShape(mask);
    }
    m_shape = taught;
    m_masks = taughtMasks;
}

// Repeats the source's motion on its taught shapes, scales the result and rasterises it afresh.
// The copy therefore records the moved and scaled shapes as its own.
ROIData::ROIData(const ROIData& source, float scale) : ROIData(tagRECT())
{
    // The view must be set before rasterise, which rejects shapes that reach outside it.
    m_fov_right = scaledViewSide(source.m_fov_right, scale);
    m_fov_bottom = scaledViewSide(source.m_fov_bottom, scale);
    if (source.m_shape.shape == SHAPE_NONE)
        return;

    const Motion motion{source.m_applied_dx, source.m_applied_dy, source.m_applied_origin_x,
                        source.m_applied_origin_y, source.m_applied_angle};
    ROISHAPE shape = source.m_shape;
    // Moved before scaling, because the motion is in the source's pixels and is truncated at that
    // scale.
    moveShape(shape, motion, true);
    scaleShape(shape, scale);
    rasterise(shape);
    for (ROISHAPE mask : source.m_masks) {
        moveShape(mask, motion, true);
        scaleShape(mask, scale);
        addMaskShape(mask);
    }
}

// Returns a new object that the caller must delete, or null for a shape of neither kind.
AreaROI* constructAreaROIFromROISHAPE(const ROIData::ROISHAPE& shape, bool mask)
{
    if (shape.shape == ROIData::SHAPE_RECTANGLE) {
        const ROIData::RECTANGLE& r = shape.rectangle;
        return new RectangularROI(
            FloatCartesianPoint(static_cast<float>(r.left), static_cast<float>(r.top)),
            FloatCartesianPoint(static_cast<float>(r.right), static_cast<float>(r.bottom)),
            static_cast<float>(static_cast<double>(r.angle) * kDegreesToRadians));
    }
    if (shape.shape == ROIData::SHAPE_ELLIPSE) {
        const ROIData::ELLIPSE& e = shape.ellipse;
        // Matches the rasteriser: a region's size is cut to an even number, a mask's is not. A
        // width of 15 gives 7 for a region and 7.5 for a mask.
        float a = mask ? static_cast<float>(e.width) * 0.5f : static_cast<float>(e.width / 2);
        float b = mask ? static_cast<float>(e.height) * 0.5f : static_cast<float>(e.height / 2);
        float angle = e.angle;
        // Puts the longer half-axis first. A 20 by 40 ellipse at 30 degrees becomes half-axes 20
        // and 10 at -60 degrees, which is the same outline.
        if (b > a) {
            std::swap(a, b);
            angle = angle - 90.0f;
        }
        const FloatCartesianPoint centre(static_cast<float>(e.center_x),
                                         static_cast<float>(e.center_y));
        return new EllipticalROI(FloatCartesianEllipse(centre, a, b,
                                                       static_cast<double>(angle) * kDegreesToRadians));
    }
    return nullptr;
}

// Builds from m_shape and m_masks, which hold the taught position even after
// ApplyTranslationRotation. The caller owns the result.
AreaROI* constructAreaROI(const ROIData& region)
{
    AreaROI* root = constructAreaROIFromROISHAPE(region.m_shape, false);
    if (root == nullptr)
        return nullptr;
    for (const ROIData::ROISHAPE& shape : region.m_masks) {
        const AreaROI* mask = constructAreaROIFromROISHAPE(shape, true);
        if (mask != nullptr)
            root->addMask(*mask);
        // The mask object lives for one pass only, so addMask has to take what it needs from it
        // before this point. Deleting null is harmless.
        delete mask;
    }
    return root;
}

}  // namespace lmsx
