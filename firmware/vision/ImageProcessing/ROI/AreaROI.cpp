/*
 * Keeps a region's pixels as a cached list of row runs and derives from it the areas, the list
 * with the masks cut out, and the boundary points. The getters refill a stale cache through the
 * shape's virtual computeSegments, for which startSegments, reserveBoxRows and subtractMasks are
 * the shared building steps. Masks are owned clones, and each one cuts with its own cached runs.
 * Cutting and boundary search step forward through the lists, so both need them sorted.
 */
#include "vision/ImageProcessing/ROI/AreaROI.h"

#include <algorithm>

namespace lmsx {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// Both ends count, so 3 to 7 gives 5; the difference is taken in 64 bits so that it can't
// overflow.
uint32_t runLength(int32_t from, int32_t to)
{
    return static_cast<uint32_t>(static_cast<int64_t>(to) - from + 1);
}

// Index of the first run of the row r - 1 block that directly precedes the
// runs of row r ending at index `current`, or kNone.
size_t firstRunAbove(const std::vector<ROISegment>& runs, size_t current)
{
    const int32_t row = runs[current].row;
    size_t k = current;
    while (k > 0 && runs[k - 1].row == row)
        --k;
    // The run before this block may belong to a row further up; then row r - 1 has no runs.
    if (k == 0 || runs[k - 1].row != row - 1)
        return kNone;
    size_t first = k - 1;
    while (first > 0 && runs[first - 1].row == row - 1)
        --first;
    return first;
}

// Index of the first run of row r + 1 after the runs of row r from `current`, or kNone.
size_t firstRunBelow(const std::vector<ROISegment>& runs, size_t current)
{
    const int32_t row = runs[current].row;
    size_t k = current + 1;
    while (k < runs.size() && runs[k].row == row)
        ++k;
    if (k == runs.size() || runs[k].row != row + 1)
        return kNone;
    return k;
}

// Moves `index` forward within row `row` (and below `end`) to the first run
// whose last column reaches c; kNone when there is none.
size_t advanceTo(const std::vector<ROISegment>& runs, size_t index, size_t end, int32_t row,
                 int32_t c)
{
    while (index < end && runs[index].row == row && runs[index].toColumn < c)
        ++index;
    if (index >= end || runs[index].row != row)
        return kNone;
    return index;
}

}  // namespace

AreaROI::~AreaROI() = default;

void AreaROI::addMask(const AreaROI& mask)
{
    myMasks.emplace_back(mask.clone());
    markSegmentsStale();
}

void AreaROI::computeSegments() const
{
    // The flag is set again only after the rasteriser returns, so an exception there leaves the
    // cache stale instead of half filled and marked valid.
    mySegmentsValid = 0;
    computeSegments(mySegments, myMaskedSegments, myArea, myMaskedArea);
    mySegmentsValid = 1;
}

void AreaROI::computeSegmentsIfStale() const
{
    if (!mySegmentsValid)
        computeSegments();
}

const std::vector<ROISegment>& AreaROI::getSegments() const
{
    computeSegmentsIfStale();
    return mySegments;
}

const std::vector<ROISegment>& AreaROI::getMaskedSegments() const
{
    computeSegmentsIfStale();
    return myMaskedSegments;
}

uint32_t AreaROI::getArea() const
{
    computeSegmentsIfStale();
    return myArea;
}

uint32_t AreaROI::getMaskedArea() const
{
    computeSegmentsIfStale();
    return myMaskedArea;
}

void AreaROI::getUnmaskedBoundaryPixelsInto(std::vector<ImagePoint>& points) const
{
    computeSegmentsIfStale();
    getBoundaryPixelsFromSegments(points, mySegments);
}

void AreaROI::getMaskedBoundaryPixelsInto(std::vector<ImagePoint>& points) const
{
    computeSegmentsIfStale();
    getBoundaryPixelsFromSegments(points, myMaskedSegments);
}

void AreaROI::getBoundaryPixelsFromSegments(std::vector<ImagePoint>& points,
                                            const std::vector<ROISegment>& segments) const
{
    const size_t wanted = 5 * segments.size();
    if (points.capacity() < wanted)
        points.reserve(wanted);

    for (size_t i = 0; i < segments.size(); ++i) {
        const ROISegment& s = segments[i];
        const int32_t r = s.row;
        points.push_back({s.fromColumn, r});
        size_t above = firstRunAbove(segments, i);
        size_t below = firstRunBelow(segments, i);
        // Take a run 0 .. 20 with 0 .. 20 above it and 3 .. 8 and 12 .. 30 below. Columns 1 and 2
        // are uncovered below; at 3 the loop jumps to 8, the nearer end; 9 to 11 lie in the gap;
        // 12 jumps to 20. The points are 0, 1, 2, 9, 10, 11 and 20.
        for (int32_t c = s.fromColumn + 1; c < s.toColumn; ++c) {
            // Columns only grow, so once a neighbouring row has no run left, the rest of this
            // run's inner pixels are boundary.
            if (above == kNone || below == kNone) {
                points.push_back({c, r});
                continue;
            }
            if (c > segments[above].toColumn) {
                above = advanceTo(segments, above, i, r - 1, c);
                if (above == kNone) {
                    points.push_back({c, r});
                    continue;
                }
            }
            if (segments[above].fromColumn > c) {
                points.push_back({c, r});
                continue;
            }
            if (c > segments[below].toColumn) {
                below = advanceTo(segments, below, segments.size(), r + 1, c);
                if (below == kNone) {
                    points.push_back({c, r});
                    continue;
                }
            }
            if (segments[below].fromColumn > c) {
                points.push_back({c, r});
                continue;
            }
            // Covered above and below up to the nearer of the two run ends.
            c = std::min(segments[above].toColumn, segments[below].toColumn);
        }
        points.push_back({s.toColumn, r});
    }
}

// Walks both sorted lists in step, like a merge. On entry area must be the pixel count of
// segments, as it is unsigned and only reduced. Cutting 3 .. 8 and 12 .. 30 out of 0 .. 20 takes 6
// and 9 from 21 and leaves 0 .. 2 and 9 .. 11, area 6.
void AreaROI::applyMaskToSegments(const AreaROI& mask, std::vector<ROISegment>& segments,
                                  uint32_t& area)
{
    const std::vector<ROISegment>& cut = mask.getSegments();
    std::vector<ROISegment> result;
    // Only a cut strictly inside a run adds a run, and it uses up one mask run, so this size is
    // never exceeded.
    result.reserve(segments.size() + cut.size());

    size_t j = 0;
    size_t i = 0;
    while (j < segments.size()) {
        ROISegment& s = segments[j];  // its first column rises as mask runs cut it
        if (i == cut.size()) {
            result.push_back(s);
            ++j;
            continue;
        }
        const ROISegment& k = cut[i];
        if (k.row < s.row || (k.row == s.row && k.toColumn < s.fromColumn)) {
            ++i;
        } else if (s.row < k.row || s.toColumn < k.fromColumn) {
            result.push_back(s);
            ++j;
        } else if (k.fromColumn > s.fromColumn && k.toColumn < s.toColumn) {
            area -= runLength(k.fromColumn, k.toColumn);
            result.push_back({s.row, s.fromColumn, k.fromColumn - 1});
            s.fromColumn = k.toColumn + 1;
            ++i;
        } else if (k.fromColumn <= s.fromColumn && k.toColumn < s.toColumn) {
            area -= runLength(s.fromColumn, k.toColumn);
            s.fromColumn = k.toColumn + 1;
            ++i;
        } else if (k.fromColumn > s.fromColumn) {
            area -= runLength(k.fromColumn, s.toColumn);
            result.push_back({s.row, s.fromColumn, k.fromColumn - 1});
            // The mask run stays current, because it may also reach into the next run of this row.
            ++j;
        } else {
            area -= runLength(s.fromColumn, s.toColumn);
            ++j;
        }
    }
    segments.swap(result);
}

void AreaROI::startSegments(std::vector<ROISegment>& segments,
                            std::vector<ROISegment>& maskedSegments, uint32_t& area,
                            uint32_t& maskedArea)
{
    segments.clear();
    maskedSegments.clear();
    area = 0;
    maskedArea = 0;
}

void AreaROI::reserveBoxRows(std::vector<ROISegment>& segments) const
{
    if (myBoundingBox.bottom > myBoundingBox.top)
        segments.reserve(static_cast<size_t>(
            static_cast<int64_t>(myBoundingBox.bottom) - myBoundingBox.top));
}

void AreaROI::subtractMasks(const std::vector<ROISegment>& segments,
                            std::vector<ROISegment>& maskedSegments, uint32_t area,
                            uint32_t& maskedArea) const
{
    maskedSegments = segments;
    maskedArea = area;
    // Each mask cuts what the earlier ones left, so pixels shared by two masks come off the area
    // once.
    for (const std::unique_ptr<AreaROI>& mask : myMasks)
        applyMaskToSegments(*mask, maskedSegments, maskedArea);
}

// This region's own flag stays as it is, so the caller has to mark the cache stale too, or the
// masked list keeps the old cuts.
void AreaROI::applyTransformToMasks(const PointTransform& transform)
{
    for (const std::unique_ptr<AreaROI>& mask : myMasks)
        mask->applyTransform(transform);
}

// addMask clones each mask and marks the copy stale. copy must not be this region, as adding to
// myMasks would invalidate the loop over it.
void AreaROI::copyMasksTo(AreaROI& copy) const
{
    for (const std::unique_ptr<AreaROI>& mask : myMasks)
        copy.addMask(*mask);
}

}  // namespace lmsx
