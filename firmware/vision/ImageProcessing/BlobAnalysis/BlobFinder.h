#pragma once
// The blob finder: joins row runs that touch (4-connectivity) into blobs with
// a union-find forest over the runs, then filters, measures and hands out the
// blobs. A finder lives for one call in the caller's task; it takes no lock.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/Blob.h"

namespace lmsx {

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
    Blob* blob = nullptr;    // the blob of a root; null for other runs and removed blobs
    // Until finalize builds the blobs, a root's region is kept as running
    // totals in the finder (this index), so that runs that merge cost no
    // allocation; -1 for other runs.
    int32_t tally = -1;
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

    // Room is reserved for min(maxStreaks, reserveHint) runs.
    BlobFinder(uint32_t maxStreaks, uint32_t maxBlobs, uint32_t reserveHint);
    // Deletes every blob still attached.
    ~BlobFinder();
    BlobFinder(const BlobFinder&) = delete;
    BlobFinder& operator=(const BlobFinder&) = delete;

    // Adds the next run. Runs come in non-decreasing row order and, within a
    // row, in increasing column order. Returns BLOB_FINDER_OK, or
    // BLOB_FINDER_STREAK_LIMIT / BLOB_FINDER_BLOB_LIMIT (nothing changed).
    int32_t addNewStreak(const Streak& streak);

    // Finishes the blobs: drops edge blobs (unless keepEdgeBlobs) and blobs
    // outside [minArea, maxArea], stores runs, fills holes and removes nested
    // blobs (fillHoles), computes the measures (computeStatistics), applies
    // the filters, and appends the survivors to `blobs` in root order. The
    // caller owns them; smallest and largest name the first blob of the
    // smallest and of the largest area (null when none). Returns 0; the
    // finder holds no blob afterwards.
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
    std::vector<ConnectedStreak> streaks;

private:
    // A root's region before its Blob exists: box, sums and flags as the
    // Blob keeps them.
    struct Tally {
        int32_t root;  // index of the root run; -1 once absorbed by another region
        int32_t minColumn;
        int32_t maxColumn;
        int32_t minRow;
        int32_t maxRow;
        uint32_t area;
        int32_t streakCount;
        uint32_t rowSum;
        uint32_t columnSum;
        int32_t onBoundary;

        Tally(const Streak& streak, int32_t rootIndex);
        void add(const Streak& streak);
        void absorb(const Tally& other);
        // A Blob with these totals and every measure 0; the caller owns it.
        Blob* makeBlob(int32_t id) const;
    };

    void widenExtent(const Streak& streak);
    void makeBlob(const Streak& streak);
    int32_t addStreakToBlob(const Streak& streak, int32_t root);
    int32_t getRoot(int32_t index);
    int32_t merge(int32_t a, int32_t b);
    // A root that got a Blob in finalize; the pointer mirrors the root's.
    struct LiveBlob {
        int32_t root;
        Blob* blob;
    };

    void removeBlob(LiveBlob& live);
    void cullNestedBlobs();
    void applyFilters(const Filters& filters, FilteringResults& results);

    // One per region ever started, in the order of their root runs.
    std::vector<Tally> tallies;
    // From finalize on: the roots that got a Blob, in index order, so that
    // the later steps read one compact list instead of every run.
    std::vector<LiveBlob> liveBlobs;
};

// True when a is non-null and b is null or smaller.
bool blobIsLarger(const Blob* a, const Blob* b);

}  // namespace lmsx
