#include "vision/ImageProcessing/BlobAnalysis/BlobFinder.h"

#include <algorithm>
#include <atomic>

#include "vision/ImageProcessing/BlobAnalysis/BlobAccumulation.h"
#include "vision/Utility/Timer.h"
#include "vxworks/console.h"
#include "vxworks/timeBase.h"

namespace lmsx {

extern "C" {
int32_t gblPrintTimers = 0;
}

namespace {

constexpr uint32_t kNoSmallestYet = 20000000;

// The switch is a plain shell-settable word; tasks reach it without a lock.
int32_t printTimers() { return std::atomic_ref<int32_t>(gblPrintTimers).load(std::memory_order_relaxed); }
void setPrintTimers(int32_t value)
{
    std::atomic_ref<int32_t>(gblPrintTimers).store(value, std::memory_order_relaxed);
}

// Milliseconds since `start`, restarting the step clock.
double lapMilliseconds(uint64_t& start)
{
    const uint64_t now = Timer::getCurrentTick();
    const double ms = static_cast<double>(now - start) / sysTimerClkFreq * 1000.0;
    start = now;
    return ms;
}

bool outside(double value, double lo, double hi) { return value < lo || value > hi; }

}  // namespace

BlobFinder::FilteringResults::FilteringResults(bool area, bool perimeter, bool compactness,
                                               bool majorAxisLength, bool minorAxisLength,
                                               bool majorAxisAngle, bool eccentricity,
                                               bool minRadius, bool maxRadius)
    : areaFiltered(area), perimeterFiltered(perimeter), compactnessFiltered(compactness),
      majorAxisLengthFiltered(majorAxisLength), minorAxisLengthFiltered(minorAxisLength),
      majorAxisAngleFiltered(majorAxisAngle), eccentricityFiltered(eccentricity),
      minRadiusFiltered(minRadius), maxRadiusFiltered(maxRadius)
{
}

void BlobFinder::FilteringResults::reset() { *this = FilteringResults(); }

BlobFinder::FilteringResults& BlobFinder::FilteringResults::operator|=(const FilteringResults& other)
{
    areaFiltered = areaFiltered || other.areaFiltered;
    perimeterFiltered = perimeterFiltered || other.perimeterFiltered;
    compactnessFiltered = compactnessFiltered || other.compactnessFiltered;
    majorAxisLengthFiltered = majorAxisLengthFiltered || other.majorAxisLengthFiltered;
    minorAxisLengthFiltered = minorAxisLengthFiltered || other.minorAxisLengthFiltered;
    majorAxisAngleFiltered = majorAxisAngleFiltered || other.majorAxisAngleFiltered;
    eccentricityFiltered = eccentricityFiltered || other.eccentricityFiltered;
    minRadiusFiltered = minRadiusFiltered || other.minRadiusFiltered;
    maxRadiusFiltered = maxRadiusFiltered || other.maxRadiusFiltered;
    return *this;
}

bool BlobFinder::FilteringResults::hasBlobBeenFiltered() const
{
    return areaFiltered || perimeterFiltered || compactnessFiltered || majorAxisLengthFiltered ||
           minorAxisLengthFiltered || majorAxisAngleFiltered || eccentricityFiltered ||
           minRadiusFiltered || maxRadiusFiltered;
}

void BlobFinder::FilteringResults::print() const
{
    conPrintf("area=%d, perim=%d, comp=%d, majl=%d, minl=%d, maja=%d, ecc=%d, minr=%d, maxr=%d\n",
              areaFiltered, perimeterFiltered, compactnessFiltered, majorAxisLengthFiltered,
              minorAxisLengthFiltered, majorAxisAngleFiltered, eccentricityFiltered,
              minRadiusFiltered, maxRadiusFiltered);
}

void BlobFinder::Filters::print() const
{
    conPrintf("Area=%d[%d,%d], Perim=%d[%.2f,%.2f], Comp=%d[%.2f,%.2f], MajL=%d[%.2f,%.2f], "
              "MinL=%d[%.2f,%.2f], MajA=%d[%.2f,%.2f], Ecc=%d[%.2f,%.2f], MinR=%d[%.2f,%.2f],"
              "MaxR =%d[%.2f,%.2f]\n",
              useArea, areaMin, areaMax, usePerimeter, perimeterMin, perimeterMax, useCompactness,
              compactnessMin, compactnessMax, useMajorAxisLength, majorAxisLengthMin,
              majorAxisLengthMax, useMinorAxisLength, minorAxisLengthMin, minorAxisLengthMax,
              useMajorAxisAngle, majorAxisAngleMin, majorAxisAngleMax, useEccentricity,
              eccentricityMin, eccentricityMax, useMinRadius, minRadiusMin, minRadiusMax,
              useMaxRadius, maxRadiusMin, maxRadiusMax);
}

// The helpers below run once per run or per merge; `inline` lets the
// compiler fold them into addNewStreak and finalize (the library is built
// position-independent, where it would otherwise keep every call).
inline BlobFinder::Tally::Tally(const Streak& s, int32_t rootIndex)
    : root(rootIndex), minColumn(s.first), maxColumn(s.last), minRow(s.row), maxRow(s.row),
      area(0), streakCount(0),
      rowSum(0), columnSum(0), onBoundary(0)
{
    add(s);
}

inline void BlobFinder::Tally::add(const Streak& s) { blobsums::addRun(*this, s); }

inline void BlobFinder::Tally::absorb(const Tally& o) { blobsums::addRegion(*this, o); }

Blob* BlobFinder::Tally::makeBlob(int32_t id) const
{
    Blob* blob = new Blob(Streak{minRow, minColumn, minColumn, 0}, id);
    blob->minColumn = minColumn;
    blob->maxColumn = maxColumn;
    blob->minRow = minRow;
    blob->maxRow = maxRow;
    blob->area = area;
    blob->streakCount = streakCount;
    blob->rowSum = rowSum;
    blob->columnSum = columnSum;
    blob->onBoundary = onBoundary;
    return blob;
}

BlobFinder::BlobFinder(uint32_t maxStreakCount, uint32_t maxBlobCount, uint32_t expectedStreaks)
    : maxStreaks(maxStreakCount), maxBlobs(maxBlobCount), reserveHint(expectedStreaks)
{
    streaks.reserve(std::min(maxStreaks, reserveHint));
}

BlobFinder::~BlobFinder()
{
    // Only finalize attaches blobs, and it lists every root it gives one.
    for (const LiveBlob& live : liveBlobs)
        delete live.blob;
}

int32_t BlobFinder::addNewStreak(const Streak& streak)
{
    if (streaks.size() >= maxStreaks)
        return BLOB_FINDER_STREAK_LIMIT;
    if (blobCount >= maxBlobs)
        return BLOB_FINDER_BLOB_LIMIT;

    if (streak.row > currentRow) {
        if (int64_t{streak.row} == int64_t{currentRow} + 1) {
            int32_t index = static_cast<int32_t>(streaks.size()) - 1;
            while (index >= 0 && streaks[static_cast<size_t>(index)].row >= currentRow)
                --index;
            previousRowFirst = index + 1;
            previousRowLast = static_cast<int32_t>(streaks.size()) - 1;
        } else {
            previousRowFirst = -1;
            previousRowLast = -1;
        }
        currentRow = streak.row;
    }

    int32_t root = -1;
    if (previousRowFirst >= 0) {
        for (int32_t k = previousRowFirst; k <= previousRowLast; ++k) {
            const ConnectedStreak& above = streaks[static_cast<size_t>(k)];
            if (above.first > streak.last)
                break;
            if (above.last < streak.first) {
                // Later runs of the row lie further right: never needed again.
                previousRowFirst = k + 1;
                continue;
            }
            if (root < 0)
                root = addStreakToBlob(streak, getRoot(k));
            else
                root = merge(getRoot(k), root);
        }
    }
    if (root < 0)
        makeBlob(streak);
    return BLOB_FINDER_OK;
}

inline void BlobFinder::widenExtent(const Streak& streak)
{
    minColumn = std::min(minColumn, streak.first);
    maxColumn = std::max(maxColumn, streak.last);
    minRow = std::min(minRow, streak.row);
    maxRow = std::max(maxRow, streak.row);
}

inline void BlobFinder::makeBlob(const Streak& streak)
{
    widenExtent(streak);
    const int32_t index = static_cast<int32_t>(streaks.size());
    ConnectedStreak run;
    run.row = streak.row;
    run.first = streak.first;
    run.last = streak.last;
    run.parent = index;
    run.tally = static_cast<int32_t>(tallies.size());
    tallies.emplace_back(streak, index);
    streaks.push_back(run);
    ++blobCount;
}

inline int32_t BlobFinder::addStreakToBlob(const Streak& streak, int32_t root)
{
    widenExtent(streak);
    ConnectedStreak& r = streaks[static_cast<size_t>(root)];
    if (r.tally >= 0)
        tallies[static_cast<size_t>(r.tally)].add(streak);
    else if (r.blob != nullptr)
        r.blob->accumulateStreakData(streak);
    ConnectedStreak run;
    run.row = streak.row;
    run.first = streak.first;
    run.last = streak.last;
    run.parent = root;
    streaks.push_back(run);
    return root;
}

inline int32_t BlobFinder::getRoot(int32_t index)
{
    int32_t root = index;
    while (streaks[static_cast<size_t>(root)].parent != root)
        root = streaks[static_cast<size_t>(root)].parent;
    while (index != root) {
        ConnectedStreak& s = streaks[static_cast<size_t>(index)];
        index = s.parent;
        s.parent = root;
    }
    return root;
}

inline int32_t BlobFinder::merge(int32_t a, int32_t b)
{
    if (a == b)
        return a;
    --blobCount;
    ConnectedStreak& ra = streaks[static_cast<size_t>(a)];
    ConnectedStreak& rb = streaks[static_cast<size_t>(b)];
    int32_t winner = a;
    int32_t loser = b;
    if (rb.rank > ra.rank) {
        winner = b;
        loser = a;
    } else if (ra.rank == rb.rank) {
        ++ra.rank;
    }
    ConnectedStreak& w = streaks[static_cast<size_t>(winner)];
    ConnectedStreak& l = streaks[static_cast<size_t>(loser)];
    l.parent = winner;
    if (w.tally >= 0 && l.tally >= 0) {
        Tally& absorbed = tallies[static_cast<size_t>(l.tally)];
        tallies[static_cast<size_t>(w.tally)].absorb(absorbed);
        absorbed.root = -1;
    } else if (w.blob != nullptr && l.blob != nullptr) {
        w.blob->absorbBlob(*l.blob);
    }
    l.tally = -1;
    delete l.blob;
    l.blob = nullptr;
    return winner;
}

void BlobFinder::removeBlob(LiveBlob& live)
{
    delete live.blob;
    live.blob = nullptr;
    streaks[static_cast<size_t>(live.root)].blob = nullptr;
    --blobCount;
}

int32_t BlobFinder::finalize(std::vector<Blob*>& blobs, Blob*& smallest, Blob*& largest,
                             uint32_t minArea, uint32_t maxArea, bool computeStatistics,
                             bool storeStreaks, bool keepEdgeBlobs, bool fillHoles,
                             uint32_t maxHoleSize, const Filters& filters,
                             FilteringResults& results)
{
    uint64_t clock = Timer::getCurrentTick();

    // Only the regions that pass this first filter become Blob objects. The
    // tallies come in the order of their roots, so walking them visits the
    // roots in index order without touching the other runs.
    const bool storeRuns = computeStatistics || storeStreaks || fillHoles;
    liveBlobs.clear();
    liveBlobs.reserve(tallies.size());
    for (const Tally& t : tallies) {
        if (t.root < 0)
            continue;
        ConnectedStreak& root = streaks[static_cast<size_t>(t.root)];
        root.tally = -1;
        const uint64_t boxArea = static_cast<uint64_t>(int64_t{t.maxRow} - t.minRow + 1) *
                                 static_cast<uint64_t>(int64_t{t.maxColumn} - t.minColumn + 1);
        const bool dropped = (!keepEdgeBlobs && t.onBoundary) || t.area > maxArea ||
                             (fillHoles && boxArea < minArea);
        if (dropped) {
            --blobCount;
            continue;
        }
        root.blob = t.makeBlob(t.root);
        // The room storeStreak would reserve for the first run, taken now
        // so that the list lies next to its blob.
        if (storeRuns)
            root.blob->streaks.reserve(static_cast<size_t>(t.streakCount));
        liveBlobs.push_back({t.root, root.blob});
    }
    tallies.clear();
    if (printTimers())
        conPrintf("\t\t%f for preliminary filter\n", lapMilliseconds(clock));

    if (storeRuns) {
        for (size_t i = 0; i < streaks.size(); ++i) {
            const int32_t root = getRoot(static_cast<int32_t>(i));
            if (Blob* blob = streaks[static_cast<size_t>(root)].blob)
                blob->storeStreak(streaks[i]);
        }
    }
    if (printTimers())
        conPrintf("\t\t%f to store streaks\n", lapMilliseconds(clock));

    // Hole filling runs finders of its own, which must not print.
    const int32_t savedPrintTimers = printTimers();
    setPrintTimers(0);
    // Without hole filling nothing runs between the centroid and the
    // measures, so each blob is measured while it is still in the cache;
    // timed runs keep the steps apart.
    const bool measureWithCentroid = computeStatistics && !fillHoles && savedPrintTimers == 0;
    for (LiveBlob& live : liveBlobs) {
        Blob* blob = live.blob;
        if (blob == nullptr)
            continue;
        if (fillHoles)
            blob->fillHoles(maxHoleSize);
        if (blob->area > maxArea || blob->area < minArea) {
            removeBlob(live);
            continue;
        }
        blob->computeCentroid();
        if (measureWithCentroid) {
            blob->computeExtraStatistics();
            blob->analyzePerimeter();
        }
    }
    setPrintTimers(savedPrintTimers);
    if (printTimers())
        conPrintf("\t\t%f for hole filling, final size filters and centroids\n",
                  lapMilliseconds(clock));

    if (fillHoles) {
        cullNestedBlobs();
        if (printTimers())
            conPrintf("\t\t%f to cull nested blobs\n", lapMilliseconds(clock));
    }

    if (computeStatistics && !measureWithCentroid) {
        for (const LiveBlob& live : liveBlobs) {
            if (Blob* blob = live.blob) {
                blob->computeExtraStatistics();
                blob->analyzePerimeter();
            }
        }
    }
    if (printTimers())
        conPrintf("\t\t%f to accumulate moments\n", lapMilliseconds(clock));

    applyFilters(filters, results);
    clock = Timer::getCurrentTick();

    blobs.reserve(blobs.size() + blobCount);
    smallest = nullptr;
    largest = nullptr;
    uint32_t smallestArea = kNoSmallestYet;
    uint32_t largestArea = 0;
    for (const LiveBlob& live : liveBlobs) {
        Blob* blob = live.blob;
        if (blob == nullptr)
            continue;
        blobs.push_back(blob);
        if (blob->area < smallestArea) {
            smallestArea = blob->area;
            smallest = blob;
        }
        if (blob->area > largestArea) {
            largestArea = blob->area;
            largest = blob;
        }
        streaks[static_cast<size_t>(live.root)].blob = nullptr;
    }
    liveBlobs.clear();
    blobCount = 0;
    if (printTimers())
        conPrintf("\t\t%f to finish moments, perimeters, and pointers\n", lapMilliseconds(clock));
    return BLOB_FINDER_OK;
}

void BlobFinder::cullNestedBlobs()
{
    std::vector<std::vector<Streak>> rowLists(static_cast<size_t>(std::max(maxRow, -1)) + 1);
    std::vector<LiveBlob*> roots;
    roots.reserve(blobCount);
    for (LiveBlob& live : liveBlobs) {
        if (live.blob != nullptr)
            roots.push_back(&live);
    }
    std::stable_sort(roots.begin(), roots.end(), [](const LiveBlob* a, const LiveBlob* b) {
        return blobIsLarger(a->blob, b->blob);
    });
    for (LiveBlob* live : roots)
        live->blob->nested = live->blob->accumulateNestingInformation(rowLists);
    for (LiveBlob* live : roots) {
        if (live->blob->nested)
            removeBlob(*live);
    }
}

void BlobFinder::applyFilters(const Filters& f, FilteringResults& results)
{
    results.reset();
    if (!(f.useArea || f.usePerimeter || f.useCompactness || f.useMajorAxisLength ||
          f.useMinorAxisLength || f.useMajorAxisAngle || f.useEccentricity || f.useMinRadius ||
          f.useMaxRadius))
        return;  // nothing can be rejected
    for (LiveBlob& live : liveBlobs) {
        const Blob* b = live.blob;
        if (b == nullptr)
            continue;
        const int32_t area = static_cast<int32_t>(b->area);
        const FilteringResults flags(
            f.useArea && (area < f.areaMin || area > f.areaMax),
            f.usePerimeter && outside(b->perimeter, f.perimeterMin, f.perimeterMax),
            f.useCompactness && outside(b->compactness, f.compactnessMin, f.compactnessMax),
            f.useMajorAxisLength &&
                outside(b->majorAxisLength, f.majorAxisLengthMin, f.majorAxisLengthMax),
            f.useMinorAxisLength &&
                outside(b->minorAxisLength, f.minorAxisLengthMin, f.minorAxisLengthMax),
            f.useMajorAxisAngle &&
                !isInAngularRange(b->majorAxisAngle, static_cast<float>(f.majorAxisAngleMin),
                                  static_cast<float>(f.majorAxisAngleMax)),
            f.useEccentricity && outside(b->eccentricity, f.eccentricityMin, f.eccentricityMax),
            f.useMinRadius && outside(b->minRadius, f.minRadiusMin, f.minRadiusMax),
            f.useMaxRadius && outside(b->maxRadius, f.maxRadiusMin, f.maxRadiusMax));
        if (flags.hasBlobBeenFiltered())
            removeBlob(live);
        results |= flags;
    }
}

void BlobFinder::printSummary(uint32_t area) const
{
    for (size_t i = 0; i < streaks.size(); ++i) {
        const ConnectedStreak& root = streaks[i];
        if (root.blob != nullptr && root.blob->area > area) {
            root.blob->printSummary();
        } else if (root.tally >= 0 && tallies[static_cast<size_t>(root.tally)].area > area) {
            const Blob* blob = tallies[static_cast<size_t>(root.tally)].makeBlob(static_cast<int32_t>(i));
            blob->printSummary();
            delete blob;
        }
    }
}

bool BlobFinder::isInAngularRange(float angle, float lo, float hi)
{
    if (lo <= hi)
        return lo <= angle && angle <= hi;
    return angle >= lo || angle <= hi;
}

bool blobIsLarger(const Blob* a, const Blob* b)
{
    return a != nullptr && (b == nullptr || b->area < a->area);
}

}  // namespace lmsx
