#pragma once
// The blob finder: joins row runs that touch (4-connectivity) into blobs with
// a union-find forest over the runs, then filters, measures and hands out the
// blobs. A finder lives for one call in the caller's task; it takes no lock.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/Blob.h"

namespace lmsx {

namespace detail {
struct BlobFinderScratch;
class RunBitmap;
}

extern "C" {
// Diagnostic switch, 0 at load, settable from the shell: when nonzero,
// finalize prints the duration of its steps in milliseconds.
extern int32_t gblPrintTimers;
}

// Results of the run feed and of the region scans.
enum BlobFinderStatus : int32_t {
    BLOB_FINDER_OK = 0,
    BLOB_FINDER_NO_SEGMENTS = 2,   // the scanned region has no masked segment
    BLOB_FINDER_STREAK_LIMIT = 3,  // the run limit was reached
    BLOB_FINDER_BLOB_LIMIT = 4,    // the blob limit was reached
};

// A run as the finder stores it: a node of the union-find forest.
struct ConnectedStreak {
    int32_t row = 0;
    int32_t first = 0;
    int32_t last = 0;
    int32_t onBoundary = 0;  // always 0: the run's flag goes into its blob
    int32_t parent = 0;      // index of the parent run; a root is its own parent
    uint8_t rank = 0;        // union-by-rank counter of a root
};

// The runs a finder holds, kept column by column so that the union-find
// walks only the small parent and rank columns. streaks[i] answers run i.
class RunTable {
public:
    size_t size() const { return myRuns.size(); }
    bool empty() const { return myRuns.empty(); }
    size_t capacity() const { return myRuns.capacity(); }
    ConnectedStreak operator[](size_t i) const
    {
        ConnectedStreak run;
        run.row = myRuns[i].row;
        run.first = myRuns[i].first;
        run.last = myRuns[i].last;
        run.parent = myParents[i];
        run.rank = myRanks[i];
        return run;
    }
    // Forgets every run and keeps the room.
    void clear();
    void reserve(size_t count);
    void swap(RunTable& other) noexcept;

private:
    friend class BlobFinder;
    BlobVector<Streak> myRuns;  // with each run's own boundary flag
    BlobVector<int32_t> myParents;
    BlobVector<uint8_t> myRanks;
    // The region a run joined: until finalize makes the blobs, a region
    // stands for a root's blob.
    BlobVector<int32_t> myRegions;
};

// Inline because finalize stores every run this way.
inline void Blob::storeStreak(const ConnectedStreak& streak)
{
    if (streaks.empty() && streakCount > 0 && streaks.capacity() < static_cast<size_t>(streakCount))
        streaks.reserve(static_cast<size_t>(streakCount));
    streaks.push_back({streak.row, streak.first, streak.last, 0});
}

class BlobFinder {
public:
    // Measure filters; a disabled filter (and an all-zero Filters) passes
    // everything, values equal to a limit pass.
    struct Filters {
        bool useArea = false;
        int32_t areaMin = 0;
        int32_t areaMax = 0;
        bool usePerimeter = false;
        double perimeterMin = 0.0;
        double perimeterMax = 0.0;
        bool useCompactness = false;
        double compactnessMin = 0.0;
        double compactnessMax = 0.0;
        bool useMajorAxisLength = false;
        double majorAxisLengthMin = 0.0;
        double majorAxisLengthMax = 0.0;
        bool useMinorAxisLength = false;
        double minorAxisLengthMin = 0.0;
        double minorAxisLengthMax = 0.0;
        bool useMajorAxisAngle = false;
        double majorAxisAngleMin = 0.0;  // radians; min > max is a range that wraps
        double majorAxisAngleMax = 0.0;
        bool useEccentricity = false;
        double eccentricityMin = 0.0;
        double eccentricityMax = 0.0;
        bool useMinRadius = false;
        double minRadiusMin = 0.0;
        double minRadiusMax = 0.0;
        bool useMaxRadius = false;
        double maxRadiusMin = 0.0;
        double maxRadiusMax = 0.0;

        void print() const;
    };

    // Which filters rejected at least one blob.
    struct FilteringResults {
        FilteringResults() = default;
        FilteringResults(bool area, bool perimeter, bool compactness, bool majorAxisLength,
                         bool minorAxisLength, bool majorAxisAngle, bool eccentricity,
                         bool minRadius, bool maxRadius);
        void reset();
        FilteringResults& operator|=(const FilteringResults& other);
        bool hasBlobBeenFiltered() const;
        void print() const;

        bool areaFiltered = false;
        bool perimeterFiltered = false;
        bool compactnessFiltered = false;
        bool majorAxisLengthFiltered = false;
        bool minorAxisLengthFiltered = false;
        bool majorAxisAngleFiltered = false;
        bool eccentricityFiltered = false;
        bool minRadiusFiltered = false;
        bool maxRadiusFiltered = false;
    };

    // Room is reserved for min(maxStreaks, reserveHint) runs. The working
    // memory of a finder is kept for the next finder of the same task.
    BlobFinder(uint32_t maxStreaks, uint32_t maxBlobs, uint32_t reserveHint);
    ~BlobFinder();
    BlobFinder(const BlobFinder&) = delete;
    BlobFinder& operator=(const BlobFinder&) = delete;

    // Adds the next run. Runs come in non-decreasing row order and, within a
    // row, in increasing column order. Returns BLOB_FINDER_OK, or
    // BLOB_FINDER_STREAK_LIMIT / BLOB_FINDER_BLOB_LIMIT (nothing changed).
    int32_t addNewStreak(const Streak& streak);
    // Adds `count` runs in order, as that many addNewStreak calls would;
    // stops at the first refusal and returns its code.
    int32_t addNewStreaks(const Streak* runs, size_t count);

    // Finishes the blobs: drops edge blobs (unless keepEdgeBlobs) and blobs
    // outside [minArea, maxArea], stores runs, fills holes and removes nested
    // blobs (fillHoles), computes the measures (computeStatistics), applies
    // the filters, and appends the survivors to `blobs` in root order. The
    // caller owns them and deletes each as usual (they share one block of
    // memory, given back when the last of them goes); smallest and largest
    // name the first blob of the smallest and of the largest area (null when
    // none). Returns 0; the finder holds no blob afterwards.
    int32_t finalize(std::vector<Blob*>& blobs, Blob*& smallest, Blob*& largest, uint32_t minArea,
                     uint32_t maxArea, bool computeStatistics, bool storeStreaks,
                     bool keepEdgeBlobs, bool fillHoles, uint32_t maxHoleSize,
                     const Filters& filters, FilteringResults& results);

    // The summary line of every live blob larger than `area`.
    void printSummary(uint32_t area) const;

    // lo <= angle <= hi, or, when lo > hi, angle >= lo or angle <= hi.
    static bool isInAngularRange(float angle, float lo, float hi);

    int32_t minColumn = 1000000;
    int32_t maxColumn = 0;
    int32_t minRow = 1000000;
    int32_t maxRow = 0;
    uint32_t maxStreaks;
    uint32_t maxBlobs;
    uint32_t reserveHint;
    uint32_t blobCount = 0;
    int32_t currentRow = -1;
    int32_t previousRowFirst = -1;
    int32_t previousRowLast = -1;
    RunTable streaks;

private:
    int32_t addRun(const Streak& streak);
    // Whether the runs are one new row, ordered and disjoint, after ordered
    // runs, and can reach no limit: such a row is joined in one go.
    bool isPlainRow(const Streak* runs, size_t count) const;
    void addPlainRow(const Streak* runs, size_t count);
    // Room for `count` more runs; answers the first new one's index.
    int32_t appendRuns(size_t count);
    int32_t getRoot(int32_t index);
    int32_t merge(int32_t a, int32_t b);
    // Room for `count` more regions after the open ones.
    void reserveRegions(size_t count);
    int32_t openRegion(int32_t root);
    // Every region pointed at the one it was finally merged into, and the
    // box and sums of every root's region totalled from its runs; with
    // `pixels`, every run's pixels set in that map on the way.
    void collectRegions(detail::RunBitmap* pixels = nullptr) const;

    // Blobs for the regions that pass the preliminary filter, in one
    // storage block with room for their runs and, with pointRoom, for
    // boundary pixels up to their area.
    void makeBlobs(bool keepEdgeBlobs, uint32_t maxArea, bool fillHoles, uint32_t minArea,
                   bool storeRuns, bool pointRoom);
    void storeRunsInBlobs();
    // Whether a map of all runs' pixels gives every blob's perimeter (see
    // myRunsInOrder) at a cost in proportion to the runs.
    bool pixelMapServes() const;
    size_t pixelMapWords() const;
    void removeBlob(size_t live);
    void cullNestedBlobs();
    void applyFilters(const Filters& filters, FilteringResults& results);

    // Working memory, borrowed from the task's spare finders.
    detail::BlobFinderScratch* myScratch;
    // Whether every run so far came at a row >= 0, after the runs of earlier
    // rows and right of the runs of its own row, so that a run's pixel
    // neighbours above and below all belong to its blob.
    bool myRunsInOrder = true;
};

// True when a is non-null and b is null or smaller.
bool blobIsLarger(const Blob* a, const Blob* b);

}  // namespace lmsx
