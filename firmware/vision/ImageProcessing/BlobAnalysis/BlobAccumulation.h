#pragma once
// How a region's box, area, sums and flags grow by a run or by another
// region; shared by Blob and the finder's running totals (internal).
#include <algorithm>

#include "vision/ImageProcessing/BlobAnalysis/Blob.h"

namespace lmsx::blobsums {

// Region and Other have Blob's field names for the box and the sums.
template <class Region>
void addRun(Region& r, const Streak& s)
{
    r.minColumn = std::min(r.minColumn, s.first);
    r.maxColumn = std::max(r.maxColumn, s.last);
    r.minRow = std::min(r.minRow, s.row);
    r.maxRow = std::max(r.maxRow, s.row);
    r.area += s.pixelCount();
    r.rowSum += s.rowSum();
    r.columnSum += s.columnSum();
    ++r.streakCount;
    if (s.onBoundary)
        r.onBoundary = 1;
}

template <class Region, class Other>
void addRegion(Region& r, const Other& o)
{
    r.minColumn = std::min(r.minColumn, o.minColumn);
    r.maxColumn = std::max(r.maxColumn, o.maxColumn);
    r.minRow = std::min(r.minRow, o.minRow);
    r.maxRow = std::max(r.maxRow, o.maxRow);
    r.area += o.area;
    r.columnSum += o.columnSum;
    r.rowSum += o.rowSum;
    r.streakCount += o.streakCount;
    if (o.onBoundary)
        r.onBoundary = 1;
}

}  // namespace lmsx::blobsums
