#pragma once
// Base of every region of interest: area regions (pixel runs) and path
// regions (sample grids) alike are moved by a located part's transform and
// tested against the field of view.
#include <cstdint>

#include "vision/Math/PointTransform.h"

namespace lmsx {

class ROI {
public:
    // Most sample points a region's sampling grid (a path region's paths, a
    // ribbon's spine and span samples) may have: two per pixel of the largest
    // imager (1280 x 1024), what a band of paths 2 pixels apart sampled at the
    // highest path rate (4 a pixel) holds when it covers the whole image.
    // Every grid that samples an image fits; a larger one (a width or rate
    // from outside) is refused instead of taking the board's memory.
    static constexpr int64_t kMaxSampleGridPoints = int64_t{2} * 1280 * 1024;

    virtual ~ROI() = 0;
    // Moves the region by a located part's translation and rotation.
    virtual void applyTransform(const PointTransform& transform) = 0;
    // Whether the region lies inside the field of view; how the bounds are
    // read (inclusive, one past, relative) is each shape's own convention.
    virtual bool fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const = 0;

protected:
    ROI() = default;
    ROI(const ROI&) = default;
    ROI& operator=(const ROI&) = default;
};

inline ROI::~ROI() = default;

}  // namespace lmsx
