#pragma once
// An area region: a set of image pixels held as scan-line runs, computed on
// demand from the shape's geometry, minus the pixels of its exclusion masks.
//
// Run lists are sorted by row, then by first column; the runs of one row do
// not overlap; an area is the pixel count of its list. Mask subtraction and
// boundary extraction rely on this order. The cache is stale after every
// change (a new mask, a shape setter, applyTransform) and is refilled by the
// first query. No locking: the const queries write the cache.
#include <cstdint>
#include <memory>
#include <vector>

#include "vision/ImageProcessing/ROI/ROI.h"
#include "vision/ImageProcessing/ROI/ROISegment.h"

namespace lmsx {

class AreaROI : public ROI {
public:
    ~AreaROI() override;
    AreaROI(const AreaROI&) = delete;
    AreaROI& operator=(const AreaROI&) = delete;

    // A new region of the same shape and geometry with clones of all masks;
    // the caller owns it.
    virtual AreaROI* clone() const = 0;
    // One diagnostic line on the console.
    virtual void printSummary() const = 0;
    // The shape's rasteriser: empties both lists and zeroes both areas, appends
    // the shape's runs to segments (area their pixel count), then copies them
    // to maskedSegments and subtracts every mask (subtractMasks does this last step).
    virtual void computeSegments(std::vector<ROISegment>& segments,
                                 std::vector<ROISegment>& maskedSegments, uint32_t& area,
                                 uint32_t& maskedArea) const = 0;

    // Appends a clone of mask (the caller keeps its own) and marks the cache stale.
    void addMask(const AreaROI& mask);
    // Recomputes the cache through the shape's rasteriser.
    void computeSegments() const;

    // These compute the cache first when it is stale.
    const std::vector<ROISegment>& getSegments() const;
    const std::vector<ROISegment>& getMaskedSegments() const;
    uint32_t getArea() const;
    uint32_t getMaskedArea() const;
    void getUnmaskedBoundaryPixelsInto(std::vector<ImagePoint>& points) const;
    void getMaskedBoundaryPixelsInto(std::vector<ImagePoint>& points) const;

    const std::vector<std::unique_ptr<AreaROI>>& getMasks() const { return myMasks; }
    const BoundingBox& getBoundingBox() const { return myBoundingBox; }

    // Appends the 4-neighbour boundary of the runs: the first and last pixel
    // of every run (a one-pixel run twice), and every inner pixel whose column
    // is not covered in both the row above and the row below. Points come run
    // by run, each run's by ascending column; points is not cleared.
    void getBoundaryPixelsFromSegments(std::vector<ImagePoint>& points,
                                       const std::vector<ROISegment>& segments) const;
    // Removes the mask's own pixels (its masks play no part) from the sorted
    // runs and subtracts their number from area.
    static void applyMaskToSegments(const AreaROI& mask, std::vector<ROISegment>& segments,
                                    uint32_t& area);

    // The segment cache. Image operations read it directly: they test the
    // flag, call computeSegments() when it is 0 and then read the lists and areas.
    mutable int32_t mySegmentsValid = 0;
    mutable std::vector<ROISegment> mySegments;
    mutable std::vector<ROISegment> myMaskedSegments;
    mutable uint32_t myArea = 0;
    mutable uint32_t myMaskedArea = 0;

protected:
    AreaROI() = default;

    void markSegmentsStale() { mySegmentsValid = 0; }
    void computeSegmentsIfStale() const;
    // The rasteriser's first step: empties both lists and zeroes both areas.
    static void startSegments(std::vector<ROISegment>& segments,
                              std::vector<ROISegment>& maskedSegments, uint32_t& area,
                              uint32_t& maskedArea);
    // Room for one run per row of the bounding box.
    void reserveBoxRows(std::vector<ROISegment>& segments) const;
    // The rasteriser's last steps: copies the runs into maskedSegments and
    // subtracts every mask in order.
    void subtractMasks(const std::vector<ROISegment>& segments,
                       std::vector<ROISegment>& maskedSegments, uint32_t area,
                       uint32_t& maskedArea) const;
    // Moves every mask with the region.
    void applyTransformToMasks(const PointTransform& transform);
    // Adds clones of this region's masks to a copy of it (for clone()).
    void copyMasksTo(AreaROI& copy) const;

    BoundingBox myBoundingBox;
    std::vector<std::unique_ptr<AreaROI>> myMasks;
};

}  // namespace lmsx
