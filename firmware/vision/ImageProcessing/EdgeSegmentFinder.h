#pragma once
// Groups edge pixels into connected edge segments (union-find over the
// points, neighbours found through a hash of their positions) and counts or
// filters the segments by their number of points.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/EdgePoint.h"

namespace lmsx {

using EdgeSegment = std::vector<SimpleEdgePoint>;
using EdgeSegmentList = std::vector<EdgeSegment>;

class EdgeSegmentFinder {
public:
    // Two points are chained when their x and their y each differ by at most
    // gap + 1 (gap 0: the eight touching neighbours). With
    // excludeIsolatedPoints, a point without a point among its eight touching
    // neighbours is never chained (it still forms a one-point segment).
    EdgeSegmentFinder(uint32_t gap, bool excludeIsolatedPoints);
    ~EdgeSegmentFinder() = default;

    // The operations below append to `segments` (never clear it): segments
    // in increasing order of their union-find root, the points of a segment
    // in input order. Two points at one position share a segment.

    // Every segment.
    void findEdgeSegments(const std::vector<SimpleEdgePoint>& points, EdgeSegmentList& segments) const;
    // The segments with more than minimumLength points.
    void findEdgeSegmentsLongerThan(const std::vector<SimpleEdgePoint>& points, EdgeSegmentList& segments,
                                    uint32_t minimumLength) const;
    uint32_t countEdgeSegmentsLongerThan(const std::vector<SimpleEdgePoint>& points,
                                         uint32_t minimumLength) const;
    // Stops at the first segment that grows beyond minimumLength points.
    bool containsEdgeSegmentsLongerThan(const std::vector<SimpleEdgePoint>& points,
                                        uint32_t minimumLength) const;

    int32_t myExcludeIsolatedPoints;
    uint32_t myGap;

private:
    bool findSegments(const std::vector<SimpleEdgePoint>& points, EdgeSegmentList& segments, bool stopEarly,
                      uint32_t minimumLength) const;
};

// Orderings by number of points (strictly greater, strictly smaller).
bool isEdgeSegmentLonger(const EdgeSegment& a, const EdgeSegment& b);
bool isEdgeSegmentShorter(const EdgeSegment& a, const EdgeSegment& b);

}  // namespace lmsx
