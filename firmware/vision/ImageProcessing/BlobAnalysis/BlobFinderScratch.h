#pragma once
// The blob finder's working memory and the steps its run feed and its
// finishing share (internal to the blob finder).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/BlobFinder.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobMeasures.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobStorage.h"

namespace lmsx::detail {

// A root's region: box, sums and flag as its Blob will hold them (32
// bytes: half a cache line per region).
struct FinderRegion {
    int32_t minColumn;
    int32_t maxColumn;
    int32_t minRow;
    int32_t maxRow;
    uint32_t area;
    uint32_t runsAndFlag;  // the run count, with the boundary flag in the top bit
    uint32_t rowSum;
    uint32_t columnSum;

    // No pixel yet.
    void open()
    {
        minColumn = std::numeric_limits<int32_t>::max();
        maxColumn = std::numeric_limits<int32_t>::min();
        minRow = std::numeric_limits<int32_t>::max();
        maxRow = std::numeric_limits<int32_t>::min();
        area = 0;
        runsAndFlag = 0;
        rowSum = 0;
        columnSum = 0;
    }

    // A run with its own boundary flag. The sums wrap at 32 bits as the
    // blobs' own do, so the order of the runs does not matter.
    void add(const Streak& run)
    {
        minColumn = std::min(minColumn, run.first);
        maxColumn = std::max(maxColumn, run.last);
        minRow = std::min(minRow, run.row);
        maxRow = std::max(maxRow, run.row);
        area += run.pixelCount();
        rowSum += run.rowSum();
        columnSum += run.columnSum();
        runsAndFlag = (runsAndFlag + 1) | (run.onBoundary != 0 ? 0x80000000u : 0u);
    }

    int32_t streakCount() const { return static_cast<int32_t>(runsAndFlag & 0x7FFFFFFFu); }
    int32_t onBoundary() const { return static_cast<int32_t>(runsAndFlag >> 31); }
};

// The first and last columns of a row's runs as bits, with the number of
// each before every 64-column word.
struct TouchMasks {
    std::vector<uint64_t> starts;
    std::vector<uint64_t> ends;
    std::vector<int32_t> startsBefore;
    std::vector<int32_t> endsBefore;
};

// A finder's working memory. The vectors only grow, so that the finders of
// a task after the first allocate nothing.
struct BlobFinderScratch {
    RunTable runs;  // holds the finder's run table between finders
    // Every region opened, in the order of their roots: the region it was
    // merged into (itself while its root is one) and its root run. A run
    // names the region it joined, which a later merge may have taken in.
    std::vector<int32_t> regionInto;
    std::vector<int32_t> regionRoot;
    size_t regionCount = 0;
    // Their boxes and sums, totalled by collectRegions.
    std::vector<FinderRegion> regions;
    std::vector<int32_t> touchFrom;  // per run of a plain row: the runs above that
    std::vector<int32_t> touchTo;    // it touches are touchFrom <= k < touchTo
    TouchMasks masks;

    // From finalize on.
    std::vector<int32_t> blobOfRegion;  // position in `blobs`, or -1
    std::vector<int32_t> regionOfBlob;  // the other way
    std::vector<Blob*> blobs;           // in root order; null once removed
    std::vector<uint32_t> blobAreas;    // their areas, read without touching the blobs
    std::vector<Streak*> nextRun;       // per blob, while runs are stored
    RunBitmap pixels;
    ShapeMemoHandle shapes;
    BlobStorage* storage = nullptr;
    ImagePoint* points = nullptr;
};

}  // namespace lmsx::detail

namespace lmsx {

// Two steps up reach the root for nearly every run; a root is its own
// parent, so the steps need no test. Only the run asked for is then pointed
// at the root (the roots, and so the blobs, are those of full compression).
inline int32_t BlobFinder::getRoot(int32_t index)
{
    int32_t* parents = streaks.myParents.data();
    int32_t root = parents[parents[index]];
    while (parents[root] != root)
        root = parents[root];
    parents[index] = root;
    return root;
}

}  // namespace lmsx
