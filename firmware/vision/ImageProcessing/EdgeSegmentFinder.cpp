/*
 * Groups edge points into segments, linking points whose x and y each differ by at most the gap
 * plus one. The public searches all end in findSegments, which indexes the points by position in a
 * hash table, marks isolated points if asked to, merges neighbours in a disjoint-set forest and
 * finally collects one list per root. Indices into the input vector tie these steps together.
 * Results are appended to the caller's list.
 */
#include "vision/ImageProcessing/EdgeSegmentFinder.h"

#include <algorithm>

#include "vision/Utility/HashTable.h"

namespace lmsx {

namespace {

// Maps positions of a widened bounding box of the points to distinct keys.
class PositionKeys {
public:
    // The box is widened by reach on each side because the search also looks up empty positions
    // around the outermost points; without the margin such a position could share a key with a
    // pixel of another row.
    PositionKeys(const std::vector<SimpleEdgePoint>& points, int32_t reach)
    {
        int64_t minX = 1000000;
        int64_t minY = 1000000;
        int64_t maxX = -1000000;
        int64_t maxY = -1000000;
        for (const SimpleEdgePoint& p : points) {
            minX = std::min<int64_t>(minX, p.x);
            minY = std::min<int64_t>(minY, p.y);
            maxX = std::max<int64_t>(maxX, p.x);
            maxY = std::max<int64_t>(maxY, p.y);
        }
        if (minX - reach < 0 || minY - reach < 0) {
            // Moves the lowest position searched to 0. For x from 0 to 9 and reach 1 the offset is
            // 1 and the width 12, so x = -1 maps to 0 and x = 10 to 11.
            offsetX_ = -(minX - reach);
            offsetY_ = -(minY - reach);
            width_ = maxX - minX + 2 * int64_t{reach} + 1;
        } else {
            width_ = maxX + reach + 1;
        }
    }

    uint32_t operator()(int64_t x, int64_t y) const
    {
        // The key is cut to 32 bits, so keys stay distinct only while the widened box numbers
        // fewer than 2^32 positions.
        return static_cast<uint32_t>((x + offsetX_) + width_ * (y + offsetY_));
    }

private:
    int64_t offsetX_ = 0;
    int64_t offsetY_ = 0;
    int64_t width_ = 0;
};

// A disjoint-set forest over point indices. A root is its own parent, and the size counts only at
// a root. An excluded index has a mark as its parent that is no valid index, so it must not reach
// root().
class DisjointSegments {
public:
    explicit DisjointSegments(uint32_t n) : parent_(n), size_(n, 1)
    {
        for (uint32_t i = 0; i < n; ++i)
            parent_[i] = i;
    }

    uint32_t root(uint32_t i)
    {
        uint32_t r = i;
        while (parent_[r] != r)
            r = parent_[r];
        // Second pass: points every index on the path straight at the root, which shortens later
        // lookups.
        while (parent_[i] != r) {
            const uint32_t next = parent_[i];
            parent_[i] = r;
            i = next;
        }
        return r;
    }

    // Unites the roots a and b; returns the size of the merged segment.
    uint32_t merge(uint32_t a, uint32_t b)
    {
        // Hanging the smaller tree below the larger keeps paths short. The two roots must differ,
        // otherwise the last assignment would wipe out the size of the segment itself.
        if (size_[a] < size_[b])
            std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
        size_[b] = 0;
        return size_[a];
    }

    void exclude(uint32_t i, uint32_t mark) { parent_[i] = mark; }
    bool isExcluded(uint32_t i, uint32_t mark) const { return parent_[i] == mark; }
    void makeRoot(uint32_t i) { parent_[i] = i; }
    bool isRoot(uint32_t i) const { return parent_[i] == i; }
    uint32_t size(uint32_t i) const { return size_[i]; }

private:
    std::vector<uint32_t> parent_;
    std::vector<uint32_t> size_;
};

// Looks only at the eight adjacent positions, whatever the gap is. Another point at the same
// position does not count as a neighbour.
bool hasTouchingNeighbour(const HashTable& table, const PositionKeys& key, const SimpleEdgePoint& p)
{
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if ((dx != 0 || dy != 0) && table.containsKey(key(int64_t{p.x} + dx, int64_t{p.y} + dy)))
                return true;
        }
    }
    return false;
}

}  // namespace

EdgeSegmentFinder::EdgeSegmentFinder(uint32_t gap, bool excludeIsolatedPoints)
    : myExcludeIsolatedPoints(excludeIsolatedPoints ? 1 : 0), myGap(gap)
{
}

void EdgeSegmentFinder::findEdgeSegments(const std::vector<SimpleEdgePoint>& points, EdgeSegmentList& segments) const
{
    findSegments(points, segments, false, 0);
}

void EdgeSegmentFinder::findEdgeSegmentsLongerThan(const std::vector<SimpleEdgePoint>& points,
                                                   EdgeSegmentList& segments, uint32_t minimumLength) const
{
    findSegments(points, segments, false, minimumLength);
}

uint32_t EdgeSegmentFinder::countEdgeSegmentsLongerThan(const std::vector<SimpleEdgePoint>& points,
                                                        uint32_t minimumLength) const
{
    EdgeSegmentList segments;
    findSegments(points, segments, false, minimumLength);
    return static_cast<uint32_t>(segments.size());
}

bool EdgeSegmentFinder::containsEdgeSegmentsLongerThan(const std::vector<SimpleEdgePoint>& points,
                                                       uint32_t minimumLength) const
{
    EdgeSegmentList unused;
    return findSegments(points, unused, true, minimumLength);
}

bool EdgeSegmentFinder::findSegments(const std::vector<SimpleEdgePoint>& points, EdgeSegmentList& segments,
                                     bool stopEarly, uint32_t minimumLength) const
{
    const uint32_t n = static_cast<uint32_t>(points.size());
    if (n == 0)
        return false;
    // A gap this large could not be searched anyway; keep the reach in range.
    const int32_t reach = static_cast<int32_t>(std::min<uint32_t>(myGap, 100000u)) + 1;
    const PositionKeys key(points, reach);
    HashTable table(n);
    DisjointSegments sets(n);
    for (uint32_t i = 0; i < n; ++i)
        table.set(key(points[i].x, points[i].y), i);

    // Indices end at n - 1, so this value cannot be mistaken for a parent.
    const uint32_t excludedMark = n + 1;
    if (myExcludeIsolatedPoints) {
        for (uint32_t i = 0; i < n; ++i) {
            if (!hasTouchingNeighbour(table, key, points[i]))
                sets.exclude(i, excludedMark);
        }
    }

    bool found = false;
    for (uint32_t i = 0; i < n; ++i) {
        const SimpleEdgePoint& p = points[i];
        // Takes the index stored for this position, so points sharing a position all act through
        // one representative.
        uint32_t c = i;
        table.getInto(key(p.x, p.y), c);
        if (sets.isExcluded(i, excludedMark))
            continue;
        for (int64_t y = int64_t{p.y} - reach; y <= int64_t{p.y} + reach; ++y) {
            for (int64_t x = int64_t{p.x} - reach; x <= int64_t{p.x} + reach; ++x) {
                uint32_t j = 0;
                if (!table.getInto(key(x, y), j) || sets.isExcluded(j, excludedMark))
                    continue;
                // Looked up afresh for each neighbour, because an earlier merge may have put c
                // under another root.
                const uint32_t a = sets.root(c);
                const uint32_t b = sets.root(j);
                if (a == b)
                    continue;
                // Strictly greater: a minimum length of 5 needs six linked positions.
                if (sets.merge(a, b) > minimumLength) {
                    found = true;
                    if (stopEarly)
                        return true;
                }
            }
        }
    }
    // Any single point is longer than 0, even if no merge took place. For larger minimums only a
    // merge can exceed the limit.
    if (minimumLength == 0)
        found = true;
    if (stopEarly || !found)
        return found;

    std::vector<EdgeSegment> lists(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t d = i;
        table.getInto(key(points[i].x, points[i].y), d);
        // Exclusion keeps an isolated point from linking across the gap but does not remove it: it
        // becomes a segment of one, which is returned when the minimum length is 0.
        if (sets.isExcluded(d, excludedMark))
            sets.makeRoot(d);
        else
            d = sets.root(d);
        lists[d].push_back(points[i]);
    }
    // A point hidden by a later point at its position stays a root of its own
    // but lists nothing: it is no segment.
    for (uint32_t i = 0; i < n; ++i) {
        // The size counts positions, so duplicate points lengthen a list without helping it past
        // the minimum. Within a segment the points keep their input order.
        if (sets.isRoot(i) && sets.size(i) > minimumLength && !lists[i].empty())
            segments.push_back(lists[i]);
    }
    return found;
}

// A strict comparison, usable for sorting longest first; segments of equal length count as
// equivalent.
bool isEdgeSegmentLonger(const EdgeSegment& a, const EdgeSegment& b)
{
    return a.size() > b.size();
}

bool isEdgeSegmentShorter(const EdgeSegment& a, const EdgeSegment& b)
{
    return a.size() < b.size();
}

}  // namespace lmsx
